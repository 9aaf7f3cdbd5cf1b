import { apiRegister, type RegisterBody } from "../server_api";
import { toBase64 } from "../bytes";
import {
  DEFAULT_KDF_CONFIG,
  deriveMasterKey,
  encryptBytes,
  generateRsaKeyPair,
  hashMasterPassword,
  type KdfConfig,
  normalizeEmail,
  serializeEncryptedString,
  SymmetricKey,
  wrapUserKey,
} from "../vault_crypto";

export interface Registration {
  email: string;
  name: string;
  password: string;
  hint: string;
  kdf?: KdfConfig;
}

/** Makes a new account's keys and registers it; nothing is kept here, the user logs in next. */
export async function registerAccount(details: Registration): Promise<void> {
  const email = normalizeEmail(details.email);
  const config = details.kdf ?? DEFAULT_KDF_CONFIG;
  const masterKey = await deriveMasterKey(details.password, email, config);
  const userKey = SymmetricKey.generate();
  const rsa = await generateRsaKeyPair();
  const body: RegisterBody = {
    email,
    name: details.name,
    masterPasswordHash: await hashMasterPassword(details.password, masterKey, 1),
    masterPasswordHint: details.hint === "" ? null : details.hint,
    key: await wrapUserKey(userKey, masterKey),
    kdf: config.kdf,
    kdfIterations: config.kdfIterations,
    kdfMemory: config.kdfMemory ?? null,
    kdfParallelism: config.kdfParallelism ?? null,
    keys: {
      publicKey: toBase64(rsa.publicKey),
      encryptedPrivateKey: serializeEncryptedString(await encryptBytes(rsa.privateKey, userKey)),
    },
  };
  await apiRegister(body);
}
