// Account key flows: master password to master key to user key, user key to
// the RSA private key and the organisation keys, and all of them to the vault.

export { fetchKdfConfig, kdfWeakening } from "./kdfSettings";
export { deriveLoginKeys } from "./loginKeys";
export { type LoginResult, loginWithPassword, type PreparedLoginKeys } from "./loginWithPassword";
export { type Registration, registerAccount } from "./registerAccount";
export {
  changeMasterPassword,
  masterPasswordServerHash,
  PASSWORD_CHANGE_UNCONFIRMED_MESSAGE,
  userKeyFromPassword,
  verifyMasterPassword,
} from "./masterPassword";
export { protectUserKeyWithPin, userKeyFromPin } from "./pin";
export {
  buildUnlockedKeys,
  decryptPrivateKey,
  type NamedOrganization,
  organizationKeyDigest,
  type OrganizationNews,
  type SeenOrganizations,
} from "./unlockedKeys";
