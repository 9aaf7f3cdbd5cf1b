// Where a sync's answer meets what this client already holds. The server is
// not trusted to weaken it: a key wrap that does not open to the user key in
// hand, an item older than the copy here or of another kind, a re-prompt or a
// hidden field turned off. What is refused stays as held, in the vault and in
// the cached copy (as changes over the answer, so a lock or a restart keeps
// it), and the user is told.
import type { SyncChange } from "../vault_sync";
import {
  type DecryptedCipher,
  type DecryptedVault,
  FieldKind,
  normalizeEmail,
  RepromptMode,
  type ServerCipher,
  unwrapUserKey,
  wipeKey,
} from "../vault_crypto";

export const WRAP_REFUSED_MESSAGE =
  "The server sent another key for your account, which this device did not take. " +
  "If your master password was changed on another device, log out and log in again with the new one.";

export const EMAIL_REFUSED_MESSAGE =
  "The server sent another e-mail address for your account, which this device did not take: your master password opens the vault here with the one it has. " +
  "If you changed it on another device, log out and log in again with the new one.";

/**
 * The account's e-mail address over a sync's profile: it is the salt of the
 * master key, so another address would leave the master password unable to
 * open the vault here. The profile's is taken only when it names the same
 * address; `refused` when it named another.
 */
export function emailOverAnswer(held: string, answer: string | null | undefined): { email: string; refused: boolean } {
  if (!answer || normalizeEmail(answer) === normalizeEmail(held)) return { email: answer || held, refused: false };
  return { email: held, refused: true };
}

/**
 * Whether the server's wrap of the user key may replace the stored one: only
 * when it opens, under the master key of this unlock, to the same user key.
 * Without that master key (an unlock by PIN, biometrics or the automatic
 * unlock, or a fresh log-in) the stored wrap stays: the next unlock by
 * master password checks the server's wrap again.
 */
export async function wrapOpensToUserKey(wrap: string, masterKey: Uint8Array | null, userKey: Uint8Array): Promise<boolean> {
  if (!masterKey) return false;
  try {
    const opened = await unwrapUserKey(wrap, masterKey);
    try {
      return sameBytes(opened.key, userKey);
    } finally {
      wipeKey(opened);
    }
  } catch {
    return false;
  }
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

/** What of the held copy stays over the answer's item. */
type Held = { keep: "older" | "kind" } | { keep: "protections"; reprompt: RepromptMode | null; hidden: number[] };

/** The instant of a revision date; null when it cannot be read, and then no order is judged. */
function instantOf(date: string): number | null {
  // Servers write microseconds; the script engine reads milliseconds.
  const at = Date.parse(date.replace(/(\.\d{3})\d+/, "$1"));
  return Number.isFinite(at) ? at : null;
}

/** The judgement for one item the client holds and the answer brings again; null when the answer is taken. */
function heldOver(held: DecryptedCipher, answer: DecryptedCipher): Held | null {
  if (answer.revisionDate !== held.revisionDate) {
    const heldAt = instantOf(held.revisionDate);
    const answerAt = instantOf(answer.revisionDate);
    if (heldAt !== null && answerAt !== null && answerAt < heldAt) return { keep: "older" };
  }
  if (answer.type !== held.type) return { keep: "kind" };
  return protectionsHeld(held, answer);
}

/** The re-prompt and hidden fields of the held item the answer turns off; null when it keeps them. */
function protectionsHeld(held: DecryptedCipher, answer: DecryptedCipher): Extract<Held, { keep: "protections" }> | null {
  const reprompt = held.reprompt !== RepromptMode.None && answer.reprompt === RepromptMode.None ? held.reprompt : null;
  const hidden: number[] = [];
  if (!held.decryptionFailed && !answer.decryptionFailed) {
    answer.fields.forEach((field, index) => {
      const wasHidden = held.fields.some((h) => h.type === FieldKind.Hidden && h.name === field.name && h.value === field.value);
      if (field.type !== FieldKind.Hidden && wasHidden) hidden.push(index);
    });
  }
  return reprompt === null && hidden.length === 0 ? null : { keep: "protections", reprompt, hidden };
}

/** The item as shown: the answer's, with the protections the user set here kept. */
function protectedItem(answer: DecryptedCipher, held: Extract<Held, { keep: "protections" }>): DecryptedCipher {
  return {
    ...answer,
    reprompt: held.reprompt ?? answer.reprompt,
    fields: answer.fields.map((field, index) => (held.hidden.includes(index) ? { ...field, type: FieldKind.Hidden } : field)),
  };
}

/** The same in the form the cached copy keeps: the members to set over the answer's record. */
function protectedFields(answer: ServerCipher | undefined, held: Extract<Held, { keep: "protections" }>): Record<string, unknown> | null {
  const fields: Record<string, unknown> = {};
  if (held.reprompt !== null) fields.reprompt = held.reprompt;
  if (held.hidden.length > 0) {
    if (!answer?.fields) return null;
    fields.fields = answer.fields.map((field, index) => (held.hidden.includes(index) ? { ...field, type: FieldKind.Hidden } : field));
  }
  return fields;
}

/** The items' records as the held copy and the answer store them, read only for the items judged. */
interface StoredRecords {
  held(id: string): Promise<ServerCipher | undefined>;
  answer(id: string): Promise<ServerCipher | undefined>;
}

export interface KeptOver {
  vault: DecryptedVault;
  /** Changes over the answer for the cached copy. */
  changes: SyncChange[];
  /** What the user is told; null when the answer was taken whole. */
  notice: string | null;
}

/**
 * The answer's vault with what the client held kept where the answer would
 * weaken it. `held` is the vault as it stood before the request left: edits
 * made since go over the result as they go over any answer.
 */
export async function keptOverAnswer(held: DecryptedVault | null, answer: DecryptedVault, stored: StoredRecords): Promise<KeptOver> {
  const judged: Array<{ index: number; item: DecryptedCipher; held: DecryptedCipher; verdict: Held }> = [];
  if (held && held.ciphers.length > 0) {
    const byId = new Map(held.ciphers.map((item) => [item.id, item]));
    answer.ciphers.forEach((item, index) => {
      const mine = byId.get(item.id);
      const verdict = mine && heldOver(mine, item);
      if (verdict) judged.push({ index, item, held: mine, verdict });
    });
  }
  if (judged.length === 0) return { vault: answer, changes: [], notice: null };
  const ciphers = [...answer.ciphers];
  const changes: SyncChange[] = [];
  for (const { index, item, held: mine, verdict } of judged) {
    if (verdict.keep === "protections") {
      ciphers[index] = protectedItem(item, verdict);
      const fields = protectedFields(await stored.answer(item.id).catch(() => undefined), verdict);
      if (fields) changes.push({ list: "ciphers", id: item.id, fields });
      else console.warn("The answer's record of an item could not be read; its protections hold until the vault closes", item.id);
      continue;
    }
    ciphers[index] = mine;
    const record = await stored.held(item.id).catch(() => undefined);
    if (record) changes.push({ list: "ciphers", put: record, keepPlace: true });
    else console.warn("The held record of an item could not be read; the copy shown holds until the vault closes", item.id);
  }
  return { vault: { ...answer, ciphers }, changes, notice: noticeOf(judged) };
}

/**
 * A save's answer, with the re-prompt and hidden fields of the item as it was
 * sent kept over it, in the record for the cached copy too; the notice when
 * any were.
 */
export function keptOverSaved(
  sent: DecryptedCipher,
  answer: DecryptedCipher,
  record: ServerCipher,
): { item: DecryptedCipher; record: ServerCipher; notice: string | null } {
  const verdict = sent.decryptionFailed ? null : protectionsHeld(sent, answer);
  if (!verdict) return { item: answer, record, notice: null };
  const fields = protectedFields(record, verdict);
  return { item: protectedItem(answer, verdict), record: { ...record, ...fields }, notice: noticeOf([{ held: sent, verdict }]) };
}

function noticeOf(judged: Array<{ held: DecryptedCipher; verdict: Held }>): string {
  if (judged.length > 1) {
    return `The server sent older or less protected copies of ${judged.length} items. The copies on this device are kept.`;
  }
  const [{ held, verdict }] = judged;
  const name = `"${held.name}"`;
  switch (verdict.keep) {
    case "older":
      return `The server sent an older version of ${name}. The newer copy on this device is kept.`;
    case "kind":
      return `The server changed the kind of ${name}. It is kept as it was on this device.`;
    case "protections":
      return verdict.reprompt !== null
        ? `The server turned off the master password re-prompt of ${name}. It stays on here until you change it.`
        : `The server showed a hidden field of ${name} in clear. It stays hidden here until you change it.`;
  }
}
