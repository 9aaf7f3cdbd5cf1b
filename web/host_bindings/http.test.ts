import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "../bytes/encoding";
import { fetch, HostTransportError } from "./http";

type Call = { cmd: string; args: Record<string, unknown>; headers?: Record<string, string> };
type PageRequest = { url: string; method: string; cache?: string; body: Uint8Array | null };

const BODY = "quillock://localhost/__body/";

// A stand-in for the host: its side of the bridge (one request at a time)
// and the app origin's body addresses, reached by the page's own fetch. The
// response body is `body` (an Error: the read fails); request chunks are
// kept and answered with the next chunk's address until `bodyLength` bytes came.
// The response body is served in parts of `partSize` bytes, each naming the next.
type Failure = { kind: string; message: string; redirect?: string };

function fakeHost(
  status: number,
  body: Uint8Array | Error = new Uint8Array(0),
  cancelAnswer: Failure | null = null,
  partSize = 1 << 22,
  headers: [string, string][] = [],
) {
  const calls: Call[] = [];
  const pageRequests: PageRequest[] = [];
  // What befell the body's parts, in order: asked for, first read from, called off.
  const parts: string[] = [];
  let toCome = 0;
  const bridge = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}, options?: { headers?: Record<string, string> }) => {
      calls.push(options?.headers ? { cmd, args, headers: options.headers } : { cmd, args });
      switch (cmd) {
        case "plugin:http|fetch":
          if (typeof args.bodyLength !== "number") return 7;
          toCome = args.bodyLength;
          return { rid: 7, body: `${BODY}chunk-0` };
        case "plugin:http|fetch_send":
          return {
            status,
            statusText: "S",
            url: "https://vault.test/final",
            headers: [["X-A", "1"], ["Set-Cookie", "a=b"], ...headers],
            rid: 8,
            body: `${BODY}response`,
            partSize,
          };
        case "plugin:http|fetch_cancel_body":
          return cancelAnswer;
        default:
          return null;
      }
    },
  };
  (globalThis as { window?: unknown }).window = { __QUILLOCK__: bridge };
  globalThis.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const given: unknown = init?.body;
    const chunk = given instanceof Uint8Array ? given.slice() : null;
    const url = String(input);
    pageRequests.push({ url, method: init?.method ?? "GET", cache: init?.cache, body: chunk });
    const part = url === `${BODY}response` ? 0 : Number(url.match(/^quillock:\/\/localhost\/__body\/part-(\d+)$/)?.[1] ?? NaN);
    if (part >= 0) {
      parts.push(`ask ${part}`);
      init?.signal?.addEventListener("abort", () => parts.push(`call off ${part}`));
      if (body instanceof Error) throw body;
      const bytes = body.slice(part * partSize, (part + 1) * partSize);
      const stream = new ReadableStream<Uint8Array>(
        {
          pull(controller) {
            parts.push(`read ${part}`);
            if (bytes.length > 0) controller.enqueue(bytes);
            controller.close();
          },
        },
        { highWaterMark: 0 },
      );
      return new Response(stream, { headers: { "Quillock-Next-Part": `${BODY}part-${part + 1}` } });
    }
    if (chunk && url === `${BODY}chunk-${pageRequests.filter((r) => r.method === "POST").length - 1}`) {
      toCome -= chunk.length;
      return new Response(toCome > 0 ? `${BODY}chunk-${pageRequests.filter((r) => r.method === "POST").length}` : "");
    }
    return new Response("no such body", { status: 404 });
  };
  return { calls, pageRequests, parts };
}

const sent = (calls: Call[]) =>
  calls.find((c) => c.cmd === "plugin:http|fetch")!.args as {
    method: string;
    headers: [string, string][];
    body: string | null;
  };
const text = (base64: string | null) => (base64 === null ? null : new TextDecoder().decode(fromBase64(base64)));
const pageFetch = globalThis.fetch;

describe("the http binding", () => {
  beforeEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
    globalThis.fetch = pageFetch;
  });

  it("forms the request as the page would", async () => {
    const cases: { init: Parameters<typeof fetch>[1]; contentType: RegExp | null; body: RegExp | null }[] = [
      {
        init: {
          method: "POST",
          body: (() => {
            const f = new FormData();
            f.set("name", "value");
            return f;
          })(),
        },
        contentType: /^multipart\/form-data; ?boundary=/,
        body: /name="name"\r\n\r\nvalue/,
      },
      { init: { method: "POST", body: "grant_type=password" }, contentType: /^text\/plain/, body: /^grant_type=password$/ },
      {
        init: { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" },
        contentType: /^application\/json$/,
        body: /^\{\}$/,
      },
      // eslint-disable-next-line no-control-regex -- the raw bytes must arrive as they were sent, NUL included.
      { init: { method: "PUT", body: new Uint8Array([0, 255, 10]) }, contentType: null, body: /^\u0000\ufffd\n$/ },
      { init: { method: "POST", body: "" }, contentType: /^text\/plain/, body: null },
      { init: {}, contentType: null, body: null },
    ];
    for (const c of cases) {
      const { calls } = fakeHost(200);
      await fetch("https://vault.test/api", c.init);
      const request = sent(calls);
      const contentType = request.headers.find(([name]) => name === "content-type")?.[1] ?? null;
      if (c.contentType) expect(contentType).toMatch(c.contentType);
      else expect(contentType).toBeNull();
      if (c.body) expect(text(request.body)).toMatch(c.body);
      else expect(request.body).toBeNull();
      expect(request.method).toBe(c.init?.method ?? "GET");
    }
  });

  it("encodes form data with files as multipart bytes", async () => {
    const { calls } = fakeHost(200);
    const form = new FormData();
    form.set("key", "2.abc|def");
    form.set("data", new File([new Uint8Array([0, 13, 10, 255])], 'a "b".bin', { type: "application/octet-stream" }));
    await fetch("https://vault.test/api/sends/file", { method: "POST", body: form });
    const request = sent(calls);
    const type = request.headers.find(([n]) => n === "content-type")![1];
    const boundary = type.match(/^multipart\/form-data; boundary=(.+)$/)![1];
    const raw = String.fromCharCode(...fromBase64(request.body!));
    expect(raw).toBe(
      `--${boundary}\r\nContent-Disposition: form-data; name="key"\r\n\r\n2.abc|def\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="data"; filename="a %22b%22.bin"\r\n` +
        `Content-Type: application/octet-stream\r\n\r\n\u0000\r\n\u00ff\r\n--${boundary}--\r\n`,
    );
  });

  it("passes the given headers on as name and value pairs", async () => {
    const { calls } = fakeHost(200);
    await fetch("https://vault.test/api", { headers: { "Bitwarden-Client-Name": "desktop", "Device-Type": "8" } });
    expect(sent(calls).headers).toEqual([
      ["bitwarden-client-name", "desktop"],
      ["device-type", "8"],
    ]);
  });

  it("reads the body from its address when asked, once", async () => {
    const { calls, pageRequests } = fakeHost(200, new TextEncoder().encode("hi!"));
    const response = await fetch("https://vault.test/api");
    expect(response.ok).toBe(true);
    expect(response.url).toBe("https://vault.test/final");
    expect(response.headers.get("x-a")).toBe("1");
    expect(pageRequests).toEqual([]); // only when read
    expect(await response.text()).toBe("hi!");
    // With the part after it, asked for ahead and called off.
    expect(pageRequests.map((r) => r.url)).toEqual([`${BODY}response`, `${BODY}part-1`]);
    expect(pageRequests[0]).toEqual({ url: `${BODY}response`, method: "GET", cache: "no-store", body: null });
    expect(response.bodyUsed).toBe(true);
    await expect(response.bytes()).rejects.toThrow("Body has already been used");
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send"]);

    const all = new Uint8Array(256 * 300).map((_, i) => (i * 7) & 0xff);
    fakeHost(200, all);
    const buffer = await (await fetch("https://vault.test/api")).arrayBuffer();
    expect(new Uint8Array(buffer)).toEqual(all);
  });

  it("reads a body part by part, each part asked for while the one before it is read", async () => {
    const all = new Uint8Array(2500).map((_, i) => (i * 7) & 0xff);
    for (const [length, reads] of [
      [2500, 3],
      [2000, 3], // a whole number of parts: an empty part ends it
      [999, 1],
    ] as const) {
      const { parts } = fakeHost(200, all.slice(0, length), null, 1000);
      expect(await (await fetch("https://vault.test/api")).bytes()).toEqual(all.slice(0, length));
      // The part after the last is asked for too, and called off once the last is read.
      const read = Array.from({ length: reads }, (_, n) => [`ask ${n + 1}`, `read ${n}`]).flat();
      expect(parts).toEqual(["ask 0", ...read, `call off ${reads}`]);
    }
  });

  it.each([
    ["its announced length", [["Content-Length", "2500"]], 2500],
    ["a length announced too short", [["Content-Length", "1500"]], 2500],
    ["a length announced too long", [["Content-Length", "4000"]], 4000],
    ["no length", [], 2500],
    [
      "the encoded length",
      [
        ["Content-Length", "900"],
        ["Content-Encoding", "gzip"],
      ],
      2500,
    ],
    ["a length past the host's limit", [["Content-Length", String(2 ** 31)]], 2500],
  ] as [string, [string, string][], number][])("reads a body in parts with %s", async (_case, headers, buffer) => {
    const all = new Uint8Array(2500).map((_, i) => (i * 7) & 0xff);
    fakeHost(200, all, null, 1000, headers);
    const bytes = await (await fetch("https://vault.test/api")).bytes();
    expect(bytes).toEqual(all);
    // Gathered into one buffer of the announced length as the parts came, or joined at the end.
    expect(bytes.buffer.byteLength).toBe(buffer);
  });

  it("makes no read for a status without a body and releases its handle", async () => {
    for (const status of [101, 103, 204, 205, 304]) {
      const { calls, pageRequests } = fakeHost(status, new Uint8Array([9]));
      const response = await fetch("https://vault.test/api");
      expect(response.ok).toBe(status === 204 || status === 205);
      expect((await response.bytes()).length).toBe(0);
      expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_cancel_body"]);
      expect(pageRequests).toEqual([]);
    }
  });

  it("releases a body the caller will not read, once, and nothing after a read", async () => {
    const { calls, pageRequests } = fakeHost(404, new Uint8Array([9]));
    const unread = await fetch("https://vault.test/api");
    unread.discard();
    unread.discard();
    expect(calls.filter((c) => c.cmd === "plugin:http|fetch_cancel_body").map((c) => c.args)).toEqual([{ rid: 8 }]);
    expect(pageRequests).toEqual([]);
    await expect(unread.bytes()).rejects.toThrow("Body has already been used");

    const host = fakeHost(200);
    const read = await fetch("https://vault.test/api");
    await read.bytes();
    read.discard();
    expect(host.calls.some((c) => c.cmd === "plugin:http|fetch_cancel_body")).toBe(false);
  });

  it("releases the body when reading fails and passes the host's reason on", async () => {
    const cases: { body: Uint8Array | Error; address?: string; reason: Failure | null; error: string | RegExp }[] = [
      { body: new TypeError("Load failed"), reason: { kind: "reset", message: "connection reset" }, error: "connection reset" },
      { body: new TypeError("Load failed"), reason: null, error: /^the response body could not be read: Load failed$/ },
      { body: new Uint8Array(1), address: `${BODY}used`, reason: null, error: /could not be read \(status 404\)$/ },
    ];
    for (const c of cases) {
      const { calls } = fakeHost(500, c.body, c.reason);
      const bridge = (globalThis as unknown as { window: { __QUILLOCK__: { invoke: (...a: unknown[]) => Promise<unknown> } } }).window
        .__QUILLOCK__;
      const invoke = bridge.invoke;
      bridge.invoke = async (...a: unknown[]) => {
        const answer = await invoke(...a);
        return c.address && a[0] === "plugin:http|fetch_send" ? { ...(answer as object), body: c.address } : answer;
      };
      const response = await fetch("https://vault.test/api");
      expect(response.ok).toBe(false);
      const failure = await response.bytes().then(
        () => "read",
        (error: unknown) => error,
      );
      expect(failure).toBeInstanceOf(Error);
      if (typeof c.error === "string") expect((failure as Error).message).toBe(c.error);
      else expect((failure as Error).message).toMatch(c.error);
      expect(failure instanceof HostTransportError ? failure.kind : null).toBe(c.reason?.kind ?? null);
      expect(calls.at(-1)).toEqual({ cmd: "plugin:http|fetch_cancel_body", args: { rid: 8 } });
    }
  });

  it("rejects with the host's kind beside its text when the transfer fails before its head", async () => {
    for (const failure of [
      { kind: "refused", message: "error sending request for url (https://vault.test/api): Connection refused" },
      { kind: "redirect-refused", message: "… refused: https://elsewhere.test/x", redirect: "https://elsewhere.test/x" },
    ]) {
      const { calls } = fakeHost(200);
      const bridge = (globalThis as unknown as { window: { __QUILLOCK__: { invoke: (...a: unknown[]) => Promise<unknown> } } }).window
        .__QUILLOCK__;
      const invoke = bridge.invoke;
      bridge.invoke = async (...a: unknown[]) => (a[0] === "plugin:http|fetch_send" ? { failure } : invoke(...a));
      const error = await fetch("https://vault.test/api", { method: "POST", body: "x" }).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(HostTransportError);
      expect({ ...(error as HostTransportError), message: (error as Error).message }).toEqual({ name: "HostTransportError", ...failure });
      expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch"]);
    }
  });

  it("sends a large file body as bytes in chunks after announcing its length", async () => {
    const { calls, pageRequests } = fakeHost(200);
    const file = new Uint8Array(20 * 1_048_576 + 7).map((_, i) => (i * 13) & 0xff);
    const form = new FormData();
    form.set("data", new File([file], "big.bin"));
    await fetch("https://vault.test/api/sends/s/file/f", { method: "POST", body: form });
    const request = sent(calls) as unknown as { body?: string; bodyLength: number };
    expect(request.body).toBeUndefined();
    // Each chunk goes to the address the one before it answered.
    expect(pageRequests.map((r) => [r.url, r.method, r.cache])).toEqual(
      pageRequests.map((_, i) => [`${BODY}chunk-${i}`, "POST", "no-store"]),
    );
    expect(pageRequests.length).toBeGreaterThan(2);
    expect(pageRequests.every((r) => r.body!.length <= 8 * 1_048_576)).toBe(true);
    const written = new Uint8Array(Buffer.concat(pageRequests.map((r) => r.body!)));
    expect(written.length).toBe(request.bodyLength);
    const boundary = sent(calls)
      .headers.find(([n]) => n === "content-type")![1]
      .split("boundary=")[1];
    const head = new TextEncoder().encode(
      `--${boundary}\r\nContent-Disposition: form-data; name="data"; filename="big.bin"\r\nContent-Type: application/octet-stream\r\n\r\n`,
    );
    expect(Buffer.compare(written.subarray(0, head.length), head)).toBe(0);
    expect(Buffer.compare(written.subarray(head.length, head.length + file.length), file)).toBe(0);
    expect(new TextDecoder().decode(written.subarray(head.length + file.length))).toBe(`\r\n--${boundary}--\r\n`);
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send"]);
  });

  it.each([
    ["to its end", Infinity],
    ["until the host answers that no more is taken", 2],
  ])("sends a pieced file piece by piece, each made at most one ahead of the one sent, %s", async (_case, takenChunks) => {
    const { calls, pageRequests } = fakeHost(200);
    const hostFetch = globalThis.fetch;
    let posts = 0;
    globalThis.fetch = async (input, init) => {
      const answer = await hostFetch(input, init);
      return init?.method === "POST" && ++posts >= takenChunks ? new Response("") : answer;
    };
    const PIECE = 3 * 1_048_576;
    const made: number[] = [];
    let closed = false;
    const file = {
      name: "big.bin",
      type: "application/octet-stream",
      size: 4 * PIECE,
      async *pieces() {
        try {
          for (let i = 0; i < 4; i++) {
            // Made only once the one before it has been handed to the host, or is on its way.
            made.push(pageRequests.length);
            yield new Uint8Array(PIECE).fill(i + 1);
          }
        } finally {
          closed = true;
        }
      },
    };
    await fetch("https://vault.test/api/sends/s/file/f", { method: "POST", body: { entries: [["data", file]] } });
    const bodies = pageRequests.map((r) => r.body!);
    // The multipart head, then each piece as its own chunk, made while the one before it travels.
    expect(bodies.slice(1, 5).map((b) => [b.length, b[0]])).toEqual(
      [1, 2, 3, 4].slice(0, Math.min(4, takenChunks - 1)).map((i) => [PIECE, i]),
    );
    made.forEach((postsBefore, i) => expect(postsBefore).toBeGreaterThanOrEqual(i));
    expect(made.length).toBeLessThanOrEqual(Math.min(4, takenChunks));
    await Promise.resolve();
    expect(closed).toBe(true);
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send"]);
  });

  it("cancels the request when a chunk is refused, with the host's text", async () => {
    const { calls } = fakeHost(200);
    globalThis.fetch = async () => new Response("the body is longer than its announced length", { status: 409 });
    await expect(fetch("https://vault.test/api", { method: "PUT", body: new Uint8Array(3 * 1_048_576) })).rejects.toThrow(
      new Error("the body is longer than its announced length"),
    );
    expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_cancel"]);
  });

  it("round-trips every byte value through base64", () => {
    const all = new Uint8Array(256 * 300).map((_, i) => (i * 7) & 0xff);
    expect(fromBase64(toBase64(all))).toEqual(all);
  });
});
