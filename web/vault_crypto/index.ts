// Vault cryptography and item model: pure TypeScript, no React, no DOM.

export { concatBytes, fromBase64, fromBase64Url, toBase64, toBase64Url, toHex, utf8Decode, utf8Encode, utf8Length } from "../bytes";
export { randomBytes, randomInt } from "./random";
export {
  aesCbcDecrypt,
  aesCbcEncrypt,
  constantTimeEqual,
  type HashName,
  hkdf,
  hkdfExpand,
  hmac,
  pbkdf2Sha256,
  sha1,
  sha256,
} from "./primitives";
export { sha1Hex } from "./sha1Hex";

export { SymmetricKey } from "./symmetricKey";
export { type EncryptedString, parseEncryptedString, serializeEncryptedString } from "./encryptedString";
export { DecryptionError } from "./decryptionError";
export { decryptBytes, decryptText, encryptBytes, encryptText, encryptTextSync } from "./symmetricCrypto";
export { decryptFile, encryptFile, encryptFileAsBlob } from "./encryptedFile";

export {
  DEFAULT_ARGON2_CONFIG,
  DEFAULT_KDF_CONFIG,
  deriveKeyFromSecret,
  deriveMasterKey,
  prepareKeyDerivation,
  KdfAlgorithm,
  type KdfConfig,
  normalizeEmail,
} from "./kdf";
export { hashMasterPassword, stretchKey, unwrapUserKey, wrapUserKey } from "./masterKey";
export { generateRsaKeyPair, publicKeyFromPrivate, rsaDecrypt, rsaEncrypt, type RsaKeyPair } from "./rsa";

export { CipherKind, FieldKind, LinkedFieldTarget, RepromptMode, SendKind, TwoStepProvider, UriMatchMode } from "./enums";
export {
  type AttachmentInfo,
  blankCard,
  blankIdentity,
  blankLogin,
  blankSshKey,
  type CardDetails,
  type CustomField,
  DECRYPTION_FAILED_NAME,
  type DecryptedCipher,
  type IdentityDetails,
  type KeptPasskeys,
  type LoginDetails,
  type LoginUri,
  newCipher,
  type PasswordHistoryEntry,
  type SecureNoteDetails,
  type SshKeyDetails,
} from "./decryptedCipher";

export type * from "./serverCipher";
export { cipherKey, ownerKey, type UnlockedKeys } from "./unlockedKeys";
export { decryptOrEmpty, encryptOrNull } from "./optionalText";
export { decryptCipher } from "./decryptCipher";
export {
  type CipherFailure,
  CHUNKS_PER_WORKER,
  decryptCipherChunk,
  type RawUnlockedKeys,
  rawUnlockedKeys,
  splitIntoChunks,
  unlockedKeysFromRaw,
  workerCountFor,
} from "./cipherChunks";
export { warnCipherFailure } from "./decryptCipher";
export { encryptCipher, encryptCipherSync, UNDECRYPTABLE_ITEM_MESSAGE, UNREADABLE_PASSKEY_MESSAGE } from "./encryptCipher";
export { overNewerVersion, updatePasswordHistory } from "./passwordHistory";

export { decryptFolder, type DecryptedFolder, type ServerFolder } from "./folders";
export { decryptCollection, type DecryptedCollection, type ServerCollection } from "./collections";
export type { OrganizationSummary } from "./organizationSummary";
export {
  type DecryptedSend,
  decryptSend,
  deriveSendKey,
  type EncryptedSendParts,
  encryptSend,
  type SendBody,
  type SendDraft,
  type SendFileInfo,
  sendShareLink,
  type SendText,
  type ServerSend,
  type ServerSendFile,
  SEND_WITHOUT_KEY_MESSAGE,
  UNDECRYPTABLE_SEND_MESSAGE,
} from "./sends";
export { type DecryptedVault, emptyVault, sortByName } from "./decryptedVault";
