// A fetch-like call over the host's "http" service. The commands, their
// answers, the body addresses and the transfer's limits are described once,
// in the host's catalogue (src/services/services.h), which this binding
// follows one-for-one. A request body up to INLINE_BODY_LIMIT travels inline
// as padded base64 text, a larger one as bytes through the app origin; every
// response body comes through the app origin, part by part.
import { invoke } from "./core";
import { HostTransportError, type TransferFailure } from "./transportFailure";
import { joinBytes, releaseBuffer, toBase64 } from "../bytes";
import { announcedLength, readTakenBody, type TakenBody } from "./bodyParts";

export { HostTransportError, type TransportFailureKind } from "./transportFailure";
export type { BodySource, TakenBody } from "./bodyParts";

/** A file too large to hold, made piece by piece each time it is sent (a retry makes it again). */
export interface PiecedFile {
  readonly name: string;
  readonly type: string;
  readonly size: number;
  pieces(): AsyncIterable<Uint8Array>;
}

/** Form data whose files may be pieced, sent as "multipart/form-data" like FormData. */
export interface PiecedForm {
  readonly entries: [name: string, value: string | Blob | PiecedFile][];
}

function isPiecedForm(body: unknown): body is PiecedForm {
  return typeof body === "object" && body !== null && "entries" in body && Array.isArray(body.entries);
}

export interface HostFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | Uint8Array | PiecedForm | null;
  // Aborting cancels the request on the host.
  signal?: AbortSignal;
}

export interface HostResponse {
  readonly status: number;
  readonly statusText: string;
  readonly ok: boolean;
  readonly url: string;
  readonly headers: Headers;
  readonly bodyUsed: boolean;
  bytes(): Promise<Uint8Array>;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
  json<T = unknown>(): Promise<T>;
  /** Releases a body that will not be read, so the host's transfer ends; nothing once it is read. */
  discard(): void;
  /** The body handed over unread, to be read elsewhere (a worker); null once it is used. */
  takeBody(): TakenBody | null;
}

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
  body: string;
  partSize: number;
}

// Statuses whose responses carry no body: nothing is read for them.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

// A body larger than this goes to the host as bytes, in chunks of at most
// BODY_CHUNK bytes, so that neither side holds more than one copy of a file
// besides the chunk under way.
const INLINE_BODY_LIMIT = 1_048_576;
const BODY_CHUNK = 8_388_608;

type BodyPart = Uint8Array | Blob | PiecedFile;

// Form data as "multipart/form-data" parts, the files left unread. The web
// view cannot read form data that holds files back into bytes, so it is
// encoded here, the way a browser sends it.
function multipartParts(entries: Iterable<[string, string | Blob | PiecedFile]>): { contentType: string; parts: BodyPart[] } {
  const random = crypto.getRandomValues(new Uint8Array(16));
  const boundary = "----QuillockFormBoundary" + [...random].map((b) => b.toString(16).padStart(2, "0")).join("");
  const quote = (text: string) => text.replace(/\r/g, "%0D").replace(/\n/g, "%0A").replace(/"/g, "%22");
  const encoder = new TextEncoder();
  const parts: BodyPart[] = [];
  for (const [name, value] of entries) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quote(name)}"`;
    if (typeof value === "string") {
      parts.push(encoder.encode(`${head}\r\n\r\n`), encoder.encode(value));
    } else {
      const file = value as { name: string; type: string };
      head += `; filename="${quote(file.name)}"\r\nContent-Type: ${file.type || "application/octet-stream"}\r\n\r\n`;
      parts.push(encoder.encode(head), value);
    }
    parts.push(encoder.encode("\r\n"));
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  return { contentType: `multipart/form-data; boundary=${boundary}`, parts };
}

const partSize = (part: BodyPart) => (part instanceof Uint8Array ? part.length : part.size);

/**
 * The body's chunks in order, each at most BODY_CHUNK bytes; a file is read
 * one chunk at a time. `read` marks a chunk read from a Blob, whose buffer is
 * this module's own.
 */
async function* bodyChunks(parts: BodyPart[]): AsyncGenerator<{ bytes: Uint8Array; read: boolean }> {
  for (const part of parts) {
    if (!(part instanceof Uint8Array || part instanceof Blob)) {
      // Each piece is sent as it is made, in chunks of its own, and is this module's once given.
      for await (const piece of part.pieces())
        for (let at = 0; at < piece.length; at += BODY_CHUNK)
          yield { bytes: piece.subarray(at, at + BODY_CHUNK), read: at + BODY_CHUNK >= piece.length };
      continue;
    }
    for (let at = 0; at < partSize(part); at += BODY_CHUNK) {
      const end = Math.min(partSize(part), at + BODY_CHUNK);
      if (part instanceof Blob) yield { bytes: new Uint8Array(await part.slice(at, end).arrayBuffer()), read: true };
      else yield { bytes: part.subarray(at, end), read: false };
    }
  }
}

// The request as the page would send it: the given headers, plus the
// content type the body implies (a multipart body's boundary, for instance)
// when none is given; the body inline as bytes, none when it is empty, or
// its length with the parts that follow.
async function formRequest(url: string, init: HostFetchInit) {
  const method = init.method ?? "GET";
  const headers = new Headers(init.headers);
  let parts: BodyPart[] = [];
  if (init.body !== undefined && init.body !== null) {
    let implied: string | null;
    if (init.body instanceof FormData || isPiecedForm(init.body)) {
      const encoded = multipartParts(init.body instanceof FormData ? init.body.entries() : init.body.entries);
      implied = encoded.contentType;
      parts = encoded.parts;
    } else {
      const request = new Request(url, { method, body: init.body as BodyInit });
      implied = request.headers.get("content-type");
      parts = [new Uint8Array(await request.arrayBuffer())];
    }
    if (implied !== null && !headers.has("content-type")) headers.set("content-type", implied);
  }
  const length = parts.reduce((n, part) => n + partSize(part), 0);
  const head = { method, url, headers: [...headers.entries()] };
  if (length > INLINE_BODY_LIMIT) return { args: { ...head, bodyLength: length }, chunks: parts };
  let body: string | null = null;
  if (length > 0) body = toBase64(parts.length === 1 && parts[0] instanceof Uint8Array ? parts[0] : await encodeParts(parts));
  return { args: { ...head, body }, chunks: null };
}

async function encodeParts(parts: BodyPart[]): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  for await (const { bytes } of bodyChunks(parts)) chunks.push(bytes);
  return joinBytes(chunks);
}

// The next chunk is read from its Blob while the one before travels; a
// failed read is marked as seen at once and thrown where it is awaited.
async function writeBody(address: string, parts: BodyPart[]): Promise<void> {
  let next = address;
  const chunks = bodyChunks(parts);
  const ahead = () => {
    const chunk = chunks.next();
    chunk.catch(() => {});
    return chunk;
  };
  let coming = ahead();
  try {
    for (let chunk = await coming; !chunk.done; chunk = await coming) {
      coming = ahead();
      const { bytes, read } = chunk.value;
      const answer = await globalThis.fetch(next, { method: "POST", body: bytes as Uint8Array<ArrayBuffer>, cache: "no-store" });
      const text = await answer.text();
      if (read) releaseBuffer(bytes.buffer);
      if (!answer.ok) throw new Error(text || `the request body could not be written (status ${answer.status})`);
      next = text;
      // The server answered before the whole body came: the rest goes nowhere.
      if (next === "") break;
    }
  } finally {
    // A body left before its end stops making pieces.
    void chunks.return(undefined).catch(() => {});
  }
}

// The body as the answer's head names it.
function bodyOf(head: SendAnswer): TakenBody {
  return {
    source: { address: head.body, partSize: head.partSize, length: announcedLength(new Headers(head.headers)) },
    failed: (message) => readFailure(head, message),
  };
}

// The failure of a body's read, by the host's reason when it has one (the
// transfer's error), else by the read's own text; the body is released either way.
async function readFailure(head: SendAnswer, failure: string): Promise<Error> {
  const reason = await invoke<TransferFailure | null>("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => null);
  return reason ? new HostTransportError(reason) : new Error(failure);
}

function makeResponse(head: SendAnswer): HostResponse {
  let used = false;
  const noBody = NULL_BODY_STATUSES.has(head.status);
  if (noBody) void invoke("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => {});
  const bytes = async (): Promise<Uint8Array> => {
    if (used) throw new TypeError("Body has already been used");
    used = true;
    return noBody ? new Uint8Array(0) : readTakenBody(bodyOf(head));
  };
  return {
    status: head.status,
    statusText: head.statusText,
    ok: head.status >= 200 && head.status <= 299,
    url: head.url,
    headers: new Headers(head.headers),
    get bodyUsed() {
      return used;
    },
    bytes,
    arrayBuffer: async () => {
      const b = await bytes();
      if (b.byteOffset === 0 && b.byteLength === b.buffer.byteLength) return b.buffer as ArrayBuffer;
      return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
    },
    text: async () => new TextDecoder().decode(await bytes()),
    json: async <T>() => JSON.parse(new TextDecoder().decode(await bytes())) as T,
    discard: () => {
      if (used) return;
      used = true;
      if (!noBody) void invoke("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => {});
    },
    takeBody: () => {
      if (used || noBody) return null;
      used = true;
      return bodyOf(head);
    },
  };
}

// Sends the request through the host; rejects with a HostTransportError (a
// transport failure), an Error with the host's text (a refused address) or
// an AbortError.
export async function fetch(url: string, init: HostFetchInit = {}): Promise<HostResponse> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const request = await formRequest(url, init);
  const opened = await invoke<number | { rid: number; body: string }>("plugin:http|fetch", request.args);
  const rid = typeof opened === "number" ? opened : opened.rid;
  const onAbort = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  signal?.addEventListener("abort", onAbort, { once: true });
  try {
    if (signal?.aborted) throw abortError();
    if (request.chunks && typeof opened !== "number") {
      try {
        await writeBody(opened.body, request.chunks);
      } catch (error) {
        onAbort();
        throw error;
      }
    }
    const head = await invoke<SendAnswer | { failure: TransferFailure }>("plugin:http|fetch_send", { rid });
    if ("failure" in head) throw new HostTransportError(head.failure);
    return makeResponse(head);
  } catch (error) {
    if (signal?.aborted) throw abortError();
    throw error;
  } finally {
    signal?.removeEventListener("abort", onAbort);
  }
}
