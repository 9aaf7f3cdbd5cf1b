// A fetch-like call over the host's "http" service. Wire shapes, one-for-one
// with the host (bytes as padded base64 text both ways):
//   fetch {method, url, headers: [name, value][], body: base64 | null} -> request handle
//   fetch_send {rid} -> {status, statusText, url, headers: [name, value][], rid: body handle}
//   fetch_read_body {rid} -> base64 of a chunk whose last byte is 1 (the end; no data)
//                            or 0 (every byte before it is data)
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null
import { invoke } from "./core";
import { fromBase64, toBase64 } from "./encoding";

export interface HostFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | Uint8Array | null;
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
}

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

// Statuses whose responses carry no body: nothing is read for them.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

// Form data as "multipart/form-data" bytes. The web view cannot read form
// data that holds files back into bytes, so it is encoded here, the way a
// browser sends it.
export async function encodeMultipart(form: FormData): Promise<{ contentType: string; bytes: Uint8Array }> {
  const random = crypto.getRandomValues(new Uint8Array(16));
  const boundary = "----QuillockFormBoundary" + [...random].map((b) => b.toString(16).padStart(2, "0")).join("");
  const quote = (text: string) => text.replace(/\r/g, "%0D").replace(/\n/g, "%0A").replace(/"/g, "%22");
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quote(name)}"`;
    if (typeof value === "string") {
      parts.push(encoder.encode(`${head}\r\n\r\n`), encoder.encode(value));
    } else {
      head += `; filename="${quote(value.name)}"\r\nContent-Type: ${value.type || "application/octet-stream"}\r\n\r\n`;
      parts.push(encoder.encode(head), new Uint8Array(await value.arrayBuffer()));
    }
    parts.push(encoder.encode("\r\n"));
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  return { contentType: `multipart/form-data; boundary=${boundary}`, bytes: concat(parts) };
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

// The request as the page would send it: the given headers, plus the
// content type the body implies (a multipart body's boundary, for instance)
// when none is given; the body as bytes, or none when it is empty.
async function formRequest(url: string, init: HostFetchInit) {
  const method = init.method ?? "GET";
  const headers = new Headers(init.headers);
  let body: string | null = null;
  if (init.body !== undefined && init.body !== null) {
    let implied: string | null;
    let bytes: Uint8Array;
    if (init.body instanceof FormData) {
      const encoded = await encodeMultipart(init.body);
      implied = encoded.contentType;
      bytes = encoded.bytes;
    } else {
      const request = new Request(url, { method, body: init.body as BodyInit });
      implied = request.headers.get("content-type");
      bytes = new Uint8Array(await request.arrayBuffer());
    }
    if (implied !== null && !headers.has("content-type")) headers.set("content-type", implied);
    if (bytes.length > 0) body = toBase64(bytes);
  }
  return { method, url, headers: [...headers.entries()], body };
}

async function readBody(rid: number): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  try {
    for (;;) {
      const chunk = fromBase64(await invoke<string>("plugin:http|fetch_read_body", { rid }));
      if (chunk.length === 0) throw new Error("the host sent an empty body chunk");
      if (chunk[chunk.length - 1] === 1) break;
      parts.push(chunk.subarray(0, chunk.length - 1));
    }
  } catch (error) {
    void invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
    throw error;
  }
  return concat(parts);
}

function makeResponse(head: SendAnswer): HostResponse {
  let used = false;
  const noBody = NULL_BODY_STATUSES.has(head.status);
  if (noBody) void invoke("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => {});
  const bytes = async (): Promise<Uint8Array> => {
    if (used) throw new TypeError("Body has already been used");
    used = true;
    return noBody ? new Uint8Array(0) : readBody(head.rid);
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
      return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
    },
    text: async () => new TextDecoder().decode(await bytes()),
    json: async <T>() => JSON.parse(new TextDecoder().decode(await bytes())) as T,
    discard: () => {
      if (used) return;
      used = true;
      if (!noBody) void invoke("plugin:http|fetch_cancel_body", { rid: head.rid }).catch(() => {});
    },
  };
}

// Sends the request through the host; rejects with the host's error text
// (a transport failure, a refused address) or an AbortError.
export async function fetch(url: string, init: HostFetchInit = {}): Promise<HostResponse> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const rid = await invoke<number>("plugin:http|fetch", await formRequest(url, init));
  const onAbort = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  signal?.addEventListener("abort", onAbort, { once: true });
  try {
    if (signal?.aborted) throw abortError();
    const head = await invoke<SendAnswer>("plugin:http|fetch_send", { rid });
    return makeResponse(head);
  } catch (error) {
    if (signal?.aborted) throw abortError();
    throw error;
  } finally {
    signal?.removeEventListener("abort", onAbort);
  }
}
