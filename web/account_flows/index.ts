// Account key flows: master password to master key to user key, user key to
// the RSA private key and the organisation keys, and all of them to the vault.

export type { AccountKeyRecord } from "./accountKeyRecord";
export { checkServerKdfConfig, fetchKdfConfig } from "./kdfSettings";
export { deriveLoginKeys, type LoginKeys } from "./loginKeys";
export {
  type LoginAccount,
  type LoginResult,
  loginWithPassword,
  NO_ENCRYPTION_KEY_MESSAGE,
  type PreparedLoginKeys,
} from "./loginWithPassword";
export { type Registration, registerAccount } from "./registerAccount";
export {
  changeMasterPassword,
  masterPasswordServerHash,
  PASSWORD_CHANGE_UNCONFIRMED_MESSAGE,
  userKeyFromPassword,
  verifyMasterPassword,
} from "./masterPassword";
export { derivePinKey, protectUserKeyWithPin, userKeyFromPin } from "./pin";
export { buildUnlockedKeys, decryptPrivateKey } from "./unlockedKeys";
export type { TwoStepSubmission } from "../server_api";
