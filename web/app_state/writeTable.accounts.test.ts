import { ACCOUNT_WRITES, describeWrites } from "./test/writeTable";

describeWrites("every organisation and account write under a fault", ACCOUNT_WRITES);
