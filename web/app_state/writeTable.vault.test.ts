import { describeWrites, VAULT_WRITES } from "./test/writeTable";

describeWrites("every vault write under a fault", VAULT_WRITES, true);
