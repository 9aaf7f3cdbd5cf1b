// The shapes of the records the client reads from server answers: a record
// whose members have other types than these is not one of ours. Only the
// members the client reads are named; any other member passes unread.
import { ApiError, isJsonObject, type ReadReply } from "./apiError";

export const UNREADABLE_ANSWER_MESSAGE = "The server's answer could not be read";

type Kind = "string" | "number" | "boolean" | "object" | "array";
/** A member's kind; with "?" it may also be null or missing. */
export type RecordShape = Record<string, Kind | `${Kind}?`>;

function hasKind(value: unknown, kind: Kind): boolean {
  if (kind === "array") return Array.isArray(value);
  if (kind === "object") return isJsonObject(value);
  return typeof value === kind;
}

interface MemberRule {
  member: string;
  kind: Kind;
  optional: boolean;
}

// A shape read once into its rules: a sync checks tens of thousands of items against one shape.
const rulesOf = new WeakMap<RecordShape, MemberRule[]>();

function shapeRules(shape: RecordShape): MemberRule[] {
  let rules = rulesOf.get(shape);
  if (!rules) {
    rules = Object.entries(shape).map(([member, wanted]) => {
      const optional = wanted.endsWith("?");
      return { member, kind: (optional ? wanted.slice(0, -1) : wanted) as Kind, optional };
    });
    rulesOf.set(shape, rules);
  }
  return rules;
}

export function fitsShape(value: unknown, shape: RecordShape): value is Record<string, unknown> {
  if (!isJsonObject(value)) return false;
  for (const { member, kind, optional } of shapeRules(shape)) {
    const found = value[member];
    if (optional && (found === null || found === undefined)) continue;
    if (!hasKind(found, kind)) return false;
  }
  return true;
}

/**
 * A success status whose body is not what the request answers (a proxy's web
 * page, nothing, another shape): nothing of it may be kept, and the request
 * may or may not have been applied.
 */
export class UnreadableAnswerError extends ApiError {
  /** `reason` says what is wrong with it, when that is known. */
  constructor(status: number, body: unknown, reason?: string) {
    super(reason ? `${UNREADABLE_ANSWER_MESSAGE}: ${reason}` : UNREADABLE_ANSWER_MESSAGE, status, body);
    this.name = "UnreadableAnswerError";
  }
}

/** The reason given for an answer that names a member twice: which of its readings counts is anyone's guess. */
export function repeatedMemberReason(name: string): string {
  return `it names "${name}" more than once`;
}

export function unreadableAnswer(status: number, body: unknown): ApiError {
  return new UnreadableAnswerError(status, body);
}

/** The reply when it has the record's shape; else the request failed, whatever its status said. */
export function expectRecord<T>(reply: unknown, shape: RecordShape, status = 200): T {
  if (!fitsShape(reply, shape)) throw unreadableAnswer(status, reply);
  return reply as T;
}

/**
 * What a request's success answer must be for it to be believed: it gives the
 * request's result, or throws when the answer is not what the server sends.
 * Every request names one (see `apiRequest`).
 */
export type ExpectedAnswer<T> = (reply: ReadReply) => T;

/** A JSON record of this shape. */
export function recordOf<T>(shape: RecordShape): ExpectedAnswer<T> {
  return (reply) => expectRecord<T>(reply.body, shape, reply.status);
}

/**
 * The answer of a request that returns nothing: the real server sends an
 * empty body. A JSON record passes too; text that is not JSON (a proxy's or
 * portal's page, a cut-off body) means the request did not reach the handler
 * we asked, or its answer was lost.
 */
export const EMPTY_BODY: ExpectedAnswer<void> = (reply) => {
  if (reply.body !== null && !(reply.isJson && typeof reply.body === "object")) throw unreadableAnswer(reply.status, reply.body);
};

/** A JSON string (a web page is text too, but not JSON). */
export const JSON_TEXT: ExpectedAnswer<string> = (reply) => {
  if (!reply.isJson || typeof reply.body !== "string") throw unreadableAnswer(reply.status, reply.body);
  return reply.body;
};

export const CIPHER_SHAPE: RecordShape = {
  id: "string",
  type: "number",
  organizationId: "string?",
  folderId: "string?",
  name: "string?",
  notes: "string?",
  key: "string?",
  favorite: "boolean?",
  edit: "boolean?",
  viewPassword: "boolean?",
  organizationUseTotp: "boolean?",
  reprompt: "number?",
  collectionIds: "array?",
  login: "object?",
  card: "object?",
  identity: "object?",
  secureNote: "object?",
  sshKey: "object?",
  fields: "array?",
  passwordHistory: "array?",
  attachments: "array?",
  creationDate: "string?",
  revisionDate: "string?",
  deletedDate: "string?",
};

export const FOLDER_SHAPE: RecordShape = { id: "string", name: "string?", revisionDate: "string?" };

export const COLLECTION_SHAPE: RecordShape = {
  id: "string",
  organizationId: "string",
  name: "string?",
  readOnly: "boolean?",
  hidePasswords: "boolean?",
  manage: "boolean?",
};

export const SEND_SHAPE: RecordShape = {
  id: "string",
  accessId: "string?",
  type: "number",
  name: "string?",
  notes: "string?",
  key: "string?",
  text: "object?",
  file: "object?",
  maxAccessCount: "number?",
  accessCount: "number?",
  password: "string?",
  disabled: "boolean?",
  hideEmail: "boolean?",
  revisionDate: "string?",
  expirationDate: "string?",
  deletionDate: "string?",
};

export const PROFILE_SHAPE: RecordShape = {
  email: "string",
  name: "string?",
  key: "string?",
  privateKey: "string?",
  avatarColor: "string?",
  masterPasswordHint: "string?",
  organizations: "array?",
};

export const ORGANIZATION_SHAPE: RecordShape = { id: "string", name: "string?" };

export const MEMBERSHIP_SHAPE: RecordShape = { id: "string", name: "string", enabled: "boolean?", type: "number?", key: "string?" };
