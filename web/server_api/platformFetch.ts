import { connectionFailure } from "./connectionFailure";
import { hasHost, hostFetch, type PlatformRequest, type PlatformResponse } from "./host";

export type { PlatformRequest, PlatformResponse };

export type PlatformFetch = (url: string, request: PlatformRequest) => Promise<PlatformResponse>;

let override: PlatformFetch | null = null;

/** Replaces the transport (tests); null goes back to the host or the page's own fetch. */
export function setPlatformFetch(fetcher: PlatformFetch | null): void {
  override = fetcher;
}

/** The one way out to the network: the host's HTTP service inside the host, else the page's fetch. */
export function platformFetch(url: string, request: PlatformRequest = {}): Promise<PlatformResponse> {
  if (override) return override(url, request);
  if (hasHost()) return worded(url, request, hostFetch(url, request)).then((response) => wordedBody(url, request, response));
  return standardFetch(url, request);
}

// A transport failure, before the answer's head or while its body is read,
// fails with the words for its kind.
function worded<T>(url: string, request: PlatformRequest, pending: Promise<T>): Promise<T> {
  return pending.catch((error: unknown) => Promise.reject(connectionFailure(url, request.method ?? "GET", error)));
}

function wordedBody(url: string, request: PlatformRequest, response: PlatformResponse): PlatformResponse {
  return {
    status: response.status,
    ok: response.ok,
    text: () => worded(url, request, response.text()),
    bytes: () => worded(url, request, response.bytes()),
    discard: () => response.discard?.(),
    takeBody: () => {
      const taken = response.takeBody?.() ?? null;
      if (!taken) return null;
      return {
        source: taken.source,
        failed: async (message) => connectionFailure(url, request.method ?? "GET", await taken.failed(message)) as Error,
      };
    },
  };
}

// A pieced form as FormData, its files made whole: only the host sends them piece by piece.
async function platformBody(body: PlatformRequest["body"]): Promise<BodyInit | null | undefined> {
  if (body === null || body === undefined || typeof body === "string" || body instanceof FormData) return body;
  if (body instanceof Uint8Array) return body as Uint8Array<ArrayBuffer>;
  const form = new FormData();
  for (const [name, value] of body.entries) {
    if (typeof value === "string" || value instanceof Blob) form.append(name, value);
    else {
      const pieces: Uint8Array<ArrayBuffer>[] = [];
      for await (const piece of value.pieces()) pieces.push(piece.slice());
      form.append(name, new Blob(pieces, { type: value.type }), value.name);
    }
  }
  return form;
}

/** The platform's own fetch, read the way the client reads every answer. */
export async function standardFetch(url: string, request: PlatformRequest): Promise<PlatformResponse> {
  const response = await globalThis.fetch(url, {
    method: request.method ?? "GET",
    headers: request.headers,
    body: await platformBody(request.body),
  });
  return {
    status: response.status,
    ok: response.ok,
    text: () => response.text(),
    bytes: async () => new Uint8Array(await response.arrayBuffer()),
    discard: () => void response.body?.cancel().catch(() => {}),
    stream: () => response.body,
  };
}
