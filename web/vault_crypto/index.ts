// Vault cryptography and item model: pure TypeScript, no React, no DOM.

export { randomBytes, randomInt } from "./random";
export { aesCbcDecrypt, constantTimeEqual, type HashName, hkdfExpand, hmac, sha1, sha256 } from "./primitives";
export { sha1Hex } from "./sha1Hex";

export { SYMMETRIC_KEY_BYTES, SymmetricKey } from "./symmetricKey";
export { parseEncryptedString, serializeEncryptedString } from "./encryptedString";
export { DecryptionError } from "./decryptionError";
export { decryptBytes, decryptText, encryptBytes, encryptText, encryptTextSync } from "./symmetricCrypto";
export { decryptFile, encryptFile, encryptFileAsBlob, encryptFileInPieces, FILE_OVERHEAD_BYTES, type PiecedBytes } from "./encryptedFile";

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
export { generateRsaKeyPair, publicKeyFromPrivate, rsaDecrypt, rsaDecryptor, rsaEncrypt } from "./rsa";

export { CipherKind, FieldKind, LinkedFieldTarget, RepromptMode, SendKind, TwoStepProvider, UriMatchMode } from "./enums";
export {
  type AttachmentInfo,
  blankCard,
  blankIdentity,
  type CardDetails,
  type CustomField,
  DECRYPTION_FAILED_NAME,
  type DecryptedCipher,
  type IdentityDetails,
  type LoginDetails,
  type LoginUri,
  newCipher,
  type SshKeyDetails,
  verifiedUris,
} from "./decryptedCipher";

export { sshKeyChecks } from "./sshKeyCheck";
export type { CipherBody, ServerAttachment, ServerCipher } from "./serverCipher";
export { cipherKey, type UnlockedKeys, wipeUnlockedKeys } from "./unlockedKeys";
export { wipeKey } from "./keyedCipherState";
export { installTextOpener, loadTextOpener, wipeTextOpener } from "./textOpener";
export { keepSearchableTexts, searchableText, SEPARATOR as SEARCH_SEPARATOR } from "./searchableText";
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
export { encryptCipher, encryptCipherSync } from "./encryptCipher";
export { overNewerVersion, updatePasswordHistory } from "./passwordHistory";

export { decryptFolder, type DecryptedFolder, type ServerFolder } from "./folders";
export { decryptCollection, type DecryptedCollection, type ServerCollection } from "./collections";
export type { OrganizationSummary } from "./organizationSummary";
export {
  type DecryptedSend,
  decryptSend,
  encryptSend,
  type SendBody,
  type SendDraft,
  sendShareLink,
  type ServerSend,
  SEND_WITHOUT_KEY_MESSAGE,
  UNDECRYPTABLE_SEND_MESSAGE,
} from "./sends";
export { type DecryptedVault, emptyVault, placedByName, sortByName } from "./decryptedVault";
