// Application state, persistence, locking and the platform services the
// screens use. React appears here only in the selector hooks.

export { elapsedSince } from "./activityClock";
export { activeServerUrl, appStore, autoUnlockAtStart, syncedAfterChange } from "./appStore";
export { type GeneratorSettings, type Settings, TIMEOUT_NEVER } from "./settings";
export type { AppState, ExportLeftOut, OrganizationCollection, SessionStatus } from "./types";
export { MAX_ACCOUNTS } from "./accountLimit";
export { DEFAULT_COLLECTION_NAME } from "./createOrganization";

export { openExternalUrl } from "./openExternalUrl";
export { answerClose } from "./windowClose";
export { tellWindowTheme } from "./windowTheme";
export { pickFile, saveFileAs } from "./files";
export { useBiometricStatus } from "./useBiometricStatus";
