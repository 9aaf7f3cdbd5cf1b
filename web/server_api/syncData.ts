import type { ServerCipher, ServerCollection, ServerFolder, ServerSend } from "../vault_crypto";
import { isJsonObject } from "./apiError";
import {
  CIPHER_SHAPE,
  COLLECTION_SHAPE,
  FOLDER_SHAPE,
  fitsShape,
  MEMBERSHIP_SHAPE,
  PROFILE_SHAPE,
  type RecordShape,
  repeatedMemberReason,
  SEND_SHAPE,
  unreadableAnswer,
  UnreadableAnswerError,
} from "./replyShape";
import { repeatedMember } from "./repeatedMember";

export const MemberRole = { Owner: 0, Admin: 1, User: 2, Manager: 3 } as const;
export type MemberRole = (typeof MemberRole)[keyof typeof MemberRole];

export const MemberStatus = { Revoked: -1, Invited: 0, Accepted: 1, Confirmed: 2 } as const;
export type MemberStatus = (typeof MemberStatus)[keyof typeof MemberStatus];

// The server reports a Manager as 4 in some answers and 3 in others.
const SERVER_MANAGER_ROLE = 4;

/** A role as the server sent it, with both numbers of a Manager read as Manager. */
export function memberRoleFrom(type: number): number {
  return type === SERVER_MANAGER_ROLE ? MemberRole.Manager : type;
}

/** The user's membership in an organisation, from the sync profile. */
export interface ServerMembership {
  id: string;
  name: string;
  enabled: boolean;
  type: number;
  /** The organisation key RSA-encrypted to the user's public key. */
  key?: string | null;
  [member: string]: unknown;
}

export interface ServerProfile {
  /** The protected user key. */
  key?: string | null;
  /** The RSA private key encrypted with the user key. */
  privateKey?: string | null;
  organizations?: ServerMembership[] | null;
  name?: string | null;
  email: string;
  avatarColor?: string | null;
  masterPasswordHint?: string | null;
  [member: string]: unknown;
}

/** The vault without its items: what stays in memory beside the decrypted vault. */
export interface SyncHead {
  profile: ServerProfile;
  folders: ServerFolder[];
  collections?: ServerCollection[] | null;
  sends?: ServerSend[] | null;
  [member: string]: unknown;
}

/** The whole encrypted vault; what is not named here stays in the cached copy unread. */
export interface SyncData extends SyncHead {
  ciphers: ServerCipher[];
}

const LISTS: Array<[string, RecordShape]> = [
  ["ciphers", CIPHER_SHAPE],
  ["folders", FOLDER_SHAPE],
  ["collections", COLLECTION_SHAPE],
  ["sends", SEND_SHAPE],
];

/** Told of every record left out for its shape: the list's name and the record's id when it has one. */
export type SkippedRecordReport = (list: string, id: string | null) => void;

export const warnSkippedRecord: SkippedRecordReport = (list, id) => console.warn(`Skipped an unreadable record of ${list}`, id);

/** The records of a list that have their shape; any other entry is left out and reported. */
function fittingRecords(list: unknown[], shape: RecordShape, name: string, report: SkippedRecordReport): unknown[] {
  return list.filter((record) => {
    if (fitsShape(record, shape)) return true;
    report(name, isJsonObject(record) && typeof record.id === "string" ? record.id : null);
    return false;
  });
}

/**
 * The whole vault when `reply` is one: a profile and the four record lists.
 * Anything else (a web page, missing or mistyped lists) throws and must leave
 * the cached copy as it was; a single record of the wrong shape is left out.
 */
export function readSyncData(reply: unknown, report: SkippedRecordReport = warnSkippedRecord): SyncData {
  if (!isJsonObject(reply) || !fitsShape(reply.profile, PROFILE_SHAPE)) throw unreadableAnswer(200, reply);
  for (const [name] of LISTS) if (!Array.isArray(reply[name])) throw unreadableAnswer(200, reply);
  const data: Record<string, unknown> = { ...reply };
  for (const [name, shape] of LISTS) data[name] = fittingRecords(reply[name] as unknown[], shape, name, report);
  data.profile = withFittingMemberships(reply.profile as ServerProfile, report);
  return data as SyncData;
}

function withFittingMemberships(profile: ServerProfile, report: SkippedRecordReport): ServerProfile {
  const organizations = profile.organizations;
  return Array.isArray(organizations)
    ? { ...profile, organizations: fittingRecords(organizations, MEMBERSHIP_SHAPE, "organizations", report) as ServerMembership[] }
    : profile;
}

/**
 * The profile of a sync answer on its own (the bytes of its value, which can
 * come long before the rest), by the rules `readSyncBody` reads it with;
 * null for anything that would not pass them. The whole answer is judged
 * once it has come: this only lets its keys be made meanwhile.
 */
export function readSyncProfile(bytes: Uint8Array): ServerProfile | null {
  const text = new TextDecoder().decode(bytes);
  let profile: unknown;
  try {
    profile = JSON.parse(text);
  } catch {
    return null;
  }
  if (!fitsShape(profile, PROFILE_SHAPE) || repeatedMember(text) !== null) return null;
  return withFittingMemberships(profile as ServerProfile, () => {});
}

/**
 * Refuses the JSON text of (a part of) a sync answer when some object of it
 * names a member twice: readers of it could differ on which one counts.
 */
export function refuseRepeatedMembers(text: string): void {
  const repeated = repeatedMember(text);
  if (repeated !== null) throw new UnreadableAnswerError(200, null, repeatedMemberReason(repeated));
}

/** The sync answer's bytes read as text, then as a vault by the rules of `readSyncData`. */
export function readSyncBody(body: Uint8Array, report?: SkippedRecordReport): SyncData {
  const text = new TextDecoder().decode(body);
  let reply: unknown = null;
  if (text !== "") {
    try {
      reply = JSON.parse(text);
    } catch {
      reply = text;
    }
  }
  if (typeof reply === "object" && reply !== null) refuseRepeatedMembers(text);
  return readSyncData(reply, report);
}

/** The items of a list that have their shape, as `readSyncData` keeps them; the others are reported. */
export function fittingItems(list: unknown[], report: SkippedRecordReport = warnSkippedRecord): ServerCipher[] {
  return fittingRecords(list, CIPHER_SHAPE, "ciphers", report) as ServerCipher[];
}

export function syncHead(sync: SyncData): SyncHead {
  const { ciphers: _items, ...head } = sync;
  return head;
}

/** An entry of an organisation's member list. */
export interface ServerMember {
  id: string;
  /** Present once the invitation has an account behind it. */
  userId?: string | null;
  name?: string | null;
  email: string;
  type: number;
  status: number;
  [member: string]: unknown;
}
