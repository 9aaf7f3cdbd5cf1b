// The Send form's working copy and what a submission makes of it.
import type { SendKind, DecryptedSend, SendDraft as SendFields } from "../vault_crypto";
import { CUSTOM, daysFromNow } from "./sendDates";

/** The form's working copy; `id` names the Send being edited. */
export interface SendDraft extends SendFields {
  id?: string;
}

/** 500 MiB. */
export const MAX_SEND_FILE_BYTES = 524_288_000;
export const FILE_SIZE_NOTE = "Maximum file size is 500 MB.";

/** The file chosen for a new file Send. */
export interface ChosenFile {
  name: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** The kind a `/send/new` address asks for: a file Send for "1", else a text Send. */
export function sendKindOfQuery(type: string | null): SendKind {
  return type === "1" ? 1 : 0;
}

export function newSendDraft(type: SendKind, now = Date.now()): SendDraft {
  return {
    type,
    name: "",
    notes: "",
    text: "",
    hidden: false,
    fileName: "",
    deletionDate: daysFromNow(7, now),
    expirationDate: null,
    maxAccessCount: null,
    password: "",
    disabled: false,
    hideEmail: false,
  };
}

export function draftOfSend(send: DecryptedSend): SendDraft {
  return {
    id: send.id,
    type: send.type,
    name: send.name,
    notes: send.notes,
    text: send.text?.text ?? "",
    hidden: send.text?.hidden ?? false,
    fileName: send.file?.fileName ?? "",
    deletionDate: send.deletionDate,
    expirationDate: send.expirationDate,
    maxAccessCount: send.maxAccessCount,
    password: "",
    disabled: send.disabled,
    hideEmail: send.hideEmail,
    keyMaterial: send.keyMaterial,
    ...(send.decryptionFailed ? { decryptionFailed: true } : {}),
  };
}

/** The maximum access count a field's text stands for: empty is no limit, anything below 1 is 1. */
export function readMaxAccessCount(value: string): number | null {
  if (value.trim() === "") return null;
  const count = Number.parseInt(value, 10);
  return Number.isNaN(count) ? null : Math.max(1, count);
}

export interface SendChoices {
  /** A deletion preset's days or "custom". */
  deletion: string;
  /** "" for never, an expiration preset's days or "custom". */
  expiration: string;
}

/** The Send a submission saves, or the message that stops it. Presets count from `now`. */
export function sendToSave(
  draft: SendDraft,
  choices: SendChoices,
  file: ChosenFile | null,
  now = Date.now(),
): { send: SendDraft } | { error: string } {
  const name = draft.name.trim();
  if (!name) return { error: "Name is required." };
  if (!draft.id && draft.type === 1 && !file) return { error: "You must select a file." };
  if (!draft.id && draft.type === 0 && draft.text === "") return { error: "Text is required." };
  if (file && file.size > MAX_SEND_FILE_BYTES) return { error: FILE_SIZE_NOTE };
  const deletionDate = choices.deletion === CUSTOM ? draft.deletionDate : daysFromNow(Number(choices.deletion), now);
  const expirationDate =
    choices.expiration === CUSTOM ? draft.expirationDate : choices.expiration === "" ? null : daysFromNow(Number(choices.expiration), now);
  return { send: { ...draft, name, fileName: file?.name ?? draft.fileName, deletionDate, expirationDate } };
}
