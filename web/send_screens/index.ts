// Sends: the list of the account's Sends, their status and actions, and the
// form that creates and edits them.

export { SendListScreen } from "./SendListScreen";
export { SendEditScreen } from "./SendEditScreen";
export { sendStatus, type SendStatus } from "./sendStatus";
export { type SendActions, useSendActions } from "./useSendActions";
export { MAX_SEND_FILE_BYTES, type SendDraft } from "./sendDraft";
export { daysFromNow, SEND_DELETION_PRESETS, SEND_EXPIRATION_PRESETS } from "./sendDates";
