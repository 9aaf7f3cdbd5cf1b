// The server API client: one address, one HTTP entry point, tokens read from
// the state store on every request. No React, no DOM.

export { APP_NAME, CLIENT_VERSION } from "./appInfo";
export { setClientStorage } from "./clientStorage";
export { getServerUrl, hasBuiltInServerUrl, normalizeServerUrl, serverUrlProblem, setServerUrl, travelsUnencrypted } from "./serverUrl";
export { setPlatformFetch } from "./platformFetch";
export { prepareDeviceInfo } from "./deviceInfo";

export { ApiError } from "./apiError";
export { isOutOfDateRefusal, OUT_OF_DATE_MESSAGE } from "./outOfDate";
export { decodeJwtClaims } from "./jwt";
export { type AccountTokens, setTokenStore, type TokenOwner, type TokenStore } from "./tokenStore";

export { setSecretProtection } from "./secretProtection";
export {
  apiPasswordHint,
  apiRegister,
  apiSendEmailLoginCode,
  type RegisterBody,
  requestPasswordToken,
  requestPrelogin,
  TwoStepRequiredError,
  type TwoStepSubmission,
} from "./identity";

export {
  MemberRole,
  memberRoleFrom,
  MemberStatus,
  type ServerMember,
  fittingItems,
  readSyncBody,
  readSyncData,
  readSyncProfile,
  refuseRepeatedMembers,
  type ServerProfile,
  type SkippedRecordReport,
  type SyncData,
  type SyncHead,
  syncHead,
  warnSkippedRecord,
} from "./syncData";
export { UNREADABLE_ANSWER_MESSAGE, UnreadableAnswerError } from "./replyShape";
export { mayHaveBeenApplied } from "./mayHaveBeenApplied";
export { ConnectionError } from "./connectionFailure";
export type { UnreadBody } from "./apiRequest";
export { apiChangePassword, apiDeleteAccount, apiServerVersion, apiSyncAnswer, apiSyncBody, apiUpdateProfile } from "./accountEndpoints";
export {
  apiCreateCipher,
  apiCreateOrgCipher,
  apiDeleteCipher,
  apiImportCiphers,
  apiRestoreCipher,
  apiSetCipherCollections,
  apiShareCipher,
  apiTrashCipher,
  apiUpdateCipher,
  apiUpdateCipherPartial,
  type ImportBody,
} from "./cipherEndpoints";
export { apiCreateAttachment, apiDeleteAttachment, apiGetAttachment, apiUploadAttachment } from "./attachmentEndpoints";
export { apiCreateFolder, apiDeleteFolder, apiUpdateFolder } from "./folderEndpoints";
export { apiCreateFileSend, apiCreateSend, apiDeleteSend, apiRemoveSendPassword, apiUpdateSend, apiUploadSendFile } from "./sendEndpoints";
export {
  apiConfirmMember,
  apiCreateCollection,
  apiCreateOrganization,
  apiDeleteCollection,
  apiDeleteOrganization,
  apiGetCollections,
  apiGetMembers,
  apiGetUserPublicKey,
  apiInviteMembers,
  apiLeaveOrganization,
  apiRemoveMember,
  apiUpdateCollection,
  type MemberCollectionAccess,
} from "./organizationEndpoints";
export { downloadBytes, DownloadTooLargeError } from "./downloadBytes";
export { breachedPasswordCount, breachedRange } from "./breachedPasswordCount";
export { siteIconUrl } from "./siteIconUrl";
