// The server API client: one address, one HTTP entry point, tokens read from
// the state store on every request. No React, no DOM.

export { APP_NAME, CLIENT_VERSION, DEFAULT_SERVER_URL } from "./appInfo";
export { type ClientStorage, setClientStorage } from "./clientStorage";
export {
  apiBaseUrl,
  getServerUrl,
  hasBuiltInServerUrl,
  normalizeServerUrl,
  serverUrlProblem,
  setServerUrl,
  travelsUnencrypted,
} from "./serverUrl";
export { type ClientHeaders, clientHeaders, type DeviceInfo, getDeviceInfo } from "./deviceInfo";
export { platformFetch, type PlatformFetch, type PlatformRequest, type PlatformResponse, setPlatformFetch } from "./platformFetch";
export { setClock } from "./clock";

export { ApiError, errorMessageFrom, readResponseBody } from "./apiError";
export { isOutOfDateRefusal, OUT_OF_DATE_MESSAGE } from "./outOfDate";
export { type AccessTokenClaims, decodeJwtClaims, tokenExpiresSoon } from "./jwt";
export { type AccountTokens, setTokenStore, type TokenOwner, type TokenStore } from "./tokenStore";
export { refreshAccessToken } from "./refreshAccessToken";
export { apiRequest, type ApiRequestOptions } from "./apiRequest";

export { type SecretProtection, setSecretProtection } from "./secretProtection";
export {
  apiPasswordHint,
  apiRegister,
  apiSendEmailLoginCode,
  type PreloginResponse,
  type RegisterBody,
  requestPasswordToken,
  requestPrelogin,
  type TokenResponse,
  TwoStepRequiredError,
  type TwoStepSubmission,
} from "./identity";

export {
  MemberRole,
  memberRoleFrom,
  MemberStatus,
  type ServerMember,
  type ServerMembership,
  type ServerProfile,
  fittingItems,
  readSyncBody,
  readSyncData,
  refuseRepeatedMembers,
  type SkippedRecordReport,
  type SyncData,
  type SyncHead,
  syncHead,
  warnSkippedRecord,
} from "./syncData";
export { UNREADABLE_ANSWER_MESSAGE, UnreadableAnswerError } from "./replyShape";
export { mayHaveBeenApplied } from "./mayHaveBeenApplied";
export { ConnectionError } from "./connectionFailure";
export {
  apiChangePassword,
  apiConfig,
  apiDeleteAccount,
  apiServerVersion,
  apiSyncBody,
  apiUpdateProfile,
  type ChangePasswordBody,
  type ServerConfig,
} from "./accountEndpoints";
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
  type SharedCipherBody,
} from "./cipherEndpoints";
export {
  apiCreateAttachment,
  apiDeleteAttachment,
  apiGetAttachment,
  apiUploadAttachment,
  type CreatedAttachment,
  type NewAttachment,
} from "./attachmentEndpoints";
export { apiCreateFolder, apiDeleteFolder, apiUpdateFolder, type FolderBody } from "./folderEndpoints";
export {
  apiCreateFileSend,
  apiCreateSend,
  apiDeleteSend,
  apiRemoveSendPassword,
  apiUpdateSend,
  apiUploadSendFile,
  type CreatedFileSend,
} from "./sendEndpoints";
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
  type CollectionBody,
  type CollectionUser,
  type MemberCollectionAccess,
  type OrganizationBody,
} from "./organizationEndpoints";
export { downloadBytes } from "./downloadBytes";
export { breachedPasswordCount, breachedRange, PWNED_PASSWORDS_URL } from "./breachedPasswordCount";
export { siteIconUrl } from "./siteIconUrl";
