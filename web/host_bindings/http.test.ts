import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "./encoding";
import { fetch } from "./http";

type Call = { cmd: string; args: Record<string, unknown> };

// A stand-in for the host's side of the bridge: one request at a time,
// answering reads from a queue of chunks (each already carrying its marker).
function fakeHost(status: number, chunks: (number[] | string)[]) {
  const calls: Call[] = [];
  const bridge = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      switch (cmd) {
        case "plugin:http|fetch":
          return 7;
        case "plugin:http|fetch_send":
          return {
            status,
            statusText: "S",
            url: "https://vault.test/final",
            headers: [
              ["X-A", "1"],
              ["Set-Cookie", "a=b"],
            ],
            rid: 8,
          };
        case "plugin:http|fetch_read_body": {
          const next = chunks.shift();
          if (typeof next === "string") throw next;
          return toBase64(new Uint8Array(next ?? [1]));
        }
        default:
          return null;
      }
    },
  };
  (globalThis as { window?: unknown }).window = { __QUILLOCK__: bridge };
  return calls;
}

const sent = (calls: Call[]) =>
  calls.find((c) => c.cmd === "plugin:http|fetch")!.args as {
    method: string;
    headers: [string, string][];
    body: string | null;
  };
const text = (base64: string | null) => (base64 === null ? null : new TextDecoder().decode(fromBase64(base64)));

describe("the http binding", () => {
  beforeEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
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
      const calls = fakeHost(200, []);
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
    const calls = fakeHost(200, []);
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
    const calls = fakeHost(200, []);
    await fetch("https://vault.test/api", { headers: { "Bitwarden-Client-Name": "desktop", "Device-Type": "8" } });
    expect(sent(calls).headers).toEqual([
      ["bitwarden-client-name", "desktop"],
      ["device-type", "8"],
    ]);
  });

  it("reads the body chunk by chunk, once", async () => {
    const calls = fakeHost(200, [[104, 105, 0], [33, 0], [1]]);
    const response = await fetch("https://vault.test/api");
    expect(response.ok).toBe(true);
    expect(response.url).toBe("https://vault.test/final");
    expect(response.headers.get("x-a")).toBe("1");
    expect(calls.some((c) => c.cmd === "plugin:http|fetch_read_body")).toBe(false); // only when read
    expect(await response.text()).toBe("hi!");
    expect(calls.filter((c) => c.cmd === "plugin:http|fetch_read_body").map((c) => c.args)).toEqual([{ rid: 8 }, { rid: 8 }, { rid: 8 }]);
    expect(response.bodyUsed).toBe(true);
    await expect(response.bytes()).rejects.toThrow("Body has already been used");
  });

  it("makes no read for a status without a body and releases its handle", async () => {
    for (const status of [101, 103, 204, 205, 304]) {
      const calls = fakeHost(status, [[9, 0], [1]]);
      const response = await fetch("https://vault.test/api");
      expect(response.ok).toBe(status === 204 || status === 205);
      expect((await response.bytes()).length).toBe(0);
      expect(calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_cancel_body"]);
    }
  });

  it("releases the body when reading fails and passes the host's text on", async () => {
    const calls = fakeHost(500, [[1, 2, 0], "connection reset"]);
    const response = await fetch("https://vault.test/api");
    expect(response.ok).toBe(false);
    await expect(response.bytes()).rejects.toBe("connection reset");
    expect(calls.at(-1)).toEqual({ cmd: "plugin:http|fetch_cancel_body", args: { rid: 8 } });
  });

  it("round-trips every byte value through base64", () => {
    const all = new Uint8Array(256 * 300).map((_, i) => (i * 7) & 0xff);
    expect(fromBase64(toBase64(all))).toEqual(all);
  });
});
