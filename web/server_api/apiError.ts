import type { PlatformResponse } from "./platformFetch";

/** A refused server request; `message` is what the user is shown. */
export class ApiError extends Error {
  readonly status: number;
  /** The parsed reply: JSON value, raw text, or null. */
  readonly body: unknown;

  constructor(message: string, status: number, body: unknown) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.body = body;
  }
}

/** A reply as read: `body` is parsed JSON, the raw text when it is not JSON, or null for an empty body. */
export interface ReadReply {
  status: number;
  body: unknown;
  /** The body was JSON (so a text `body` is a JSON string, not a web page). */
  isJson: boolean;
}

/** The reply's status and body: parsed JSON, the raw text when it is not JSON, or null for an empty body. */
export async function readReply(response: PlatformResponse): Promise<ReadReply> {
  const text = await response.text();
  if (text === "") return { status: response.status, body: null, isJson: false };
  try {
    return { status: response.status, body: JSON.parse(text), isJson: true };
  } catch {
    return { status: response.status, body: text, isJson: false };
  }
}

type JsonObject = Record<string, unknown>;

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function firstValidationText(errors: unknown): string | null {
  if (!isJsonObject(errors)) return null;
  const first = Object.values(errors)
    .flatMap((list) => (Array.isArray(list) ? list : []))
    .at(0);
  return typeof first === "string" && first.trim() !== "" ? first : null;
}

/** A text member worth showing: a blank one says nothing, so the next source or the fallback is used. */
function textAt(object: unknown, key: string): string | null {
  if (!isJsonObject(object)) return null;
  const value = object[key];
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

/** The server's own explanation of a refusal, else the fallback. */
export function errorMessageFrom(body: unknown, fallback: string): string {
  if (!isJsonObject(body)) return fallback;
  return (
    firstValidationText(body.validationErrors ?? body.ValidationErrors) ??
    textAt(body.errorModel, "message") ??
    textAt(body.ErrorModel, "Message") ??
    textAt(body, "message") ??
    textAt(body, "Message") ??
    textAt(body, "error_description") ??
    fallback
  );
}
