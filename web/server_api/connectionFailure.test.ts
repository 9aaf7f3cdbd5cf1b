import { afterEach, describe, expect, it, vi } from "vitest";
import { ConnectionError, connectionFailure, connectionFailureSummary } from "./connectionFailure";
import { platformFetch } from "./platformFetch";

const host = vi.hoisted(() => ({ failure: null as unknown }));
vi.mock("../host_bindings/http", () => ({
  fetch: async () => {
    throw host.failure;
  },
}));

const sent = (url: string, cause: string) => `error sending request for url (${url}): ${cause}`;

describe("connectionFailureSummary", () => {
  it.each([
    [
      "https://127.0.0.1:53349/identity/accounts/prelogin",
      "error:0A00010B:SSL routines::wrong version number",
      "Could not reach https://127.0.0.1:53349: the server did not answer as https",
    ],
    [
      "http://127.0.0.1:8443/api/sync",
      "Received HTTP/0.9 when not allowed",
      "Could not reach http://127.0.0.1:8443: the server did not answer as plain http",
    ],
    [
      "https://vault.example.com/api/sync",
      "Failed to connect to vault.example.com port 443 after 2 ms: Couldn't connect to server",
      "Could not reach https://vault.example.com: the server refused the connection",
    ],
    [
      "https://vault.example.com/api/sync",
      "Failed to connect to vault.example.com port 443 after 0 ms: Connection refused",
      "Could not reach https://vault.example.com: the server refused the connection",
    ],
    [
      "https://nowhere.invalid/api/sync",
      "Could not resolve host: nowhere.invalid",
      "Could not reach https://nowhere.invalid: the host name is not known",
    ],
    [
      "https://vault.lan/api/sync",
      "SSL certificate problem: self-signed certificate",
      "Could not reach https://vault.lan: its certificate is not trusted",
    ],
    [
      "https://10.0.0.2/api/sync",
      "SSL: no alternative certificate subject name matches target host name '10.0.0.2'",
      "Could not reach https://10.0.0.2: its certificate is not trusted",
    ],
    [
      "https://vault.lan/api/sync",
      "Connection timed out after 30001 milliseconds",
      "Could not reach https://vault.lan: the server did not answer in time",
    ],
    [
      "https://vault.lan/api/sync",
      "operation timed out: nothing was received for 60 s",
      "Could not reach https://vault.lan: the server did not answer in time",
    ],
    [
      "https://10.9.9.9/api/sync",
      "Failed to connect to 10.9.9.9 port 443 after 3 ms: Network is unreachable",
      "Could not reach https://10.9.9.9: the network cannot reach it",
    ],
    [
      "http://127.0.0.1:8443/api/sync",
      "Empty reply from server",
      "Could not reach http://127.0.0.1:8443: the server closed the connection without an answer",
    ],
    // Words in the request's own address say nothing about the failure.
    ["https://vault.lan/certificate/timed-out", "Something new", "Could not reach https://vault.lan"],
    [
      "https://api.pwnedpasswords.com/range/21BD1",
      "Could not resolve host: api.pwnedpasswords.com",
      "Could not reach https://api.pwnedpasswords.com: the host name is not known",
    ],
  ])("%s: %s", (url, cause, summary) => {
    expect(connectionFailureSummary(url, sent(url, cause))).toBe(summary);
  });
});

describe("connectionFailure", () => {
  it.each([
    ["an AbortError", new DOMException("The operation was aborted.", "AbortError")],
    ["a cancelled request", "the request was cancelled"],
    ["a refused command", new Error("Permission denied")],
  ])("passes %s through unchanged", (_name, error) => {
    expect(connectionFailure("https://vault.lan/x", error)).toBe(error);
  });

  it("puts the plain summary first and the transport's text beneath it", () => {
    const text = sent("https://vault.lan/x", "Could not resolve host: vault.lan");
    const error = connectionFailure("https://vault.lan/x", text) as ConnectionError;
    expect(error).toBeInstanceOf(ConnectionError);
    expect(error.message).toBe(`Could not reach https://vault.lan: the host name is not known\n${text}`);
    expect(error.detail).toBe(text);
  });
});

describe("platformFetch inside the host", () => {
  afterEach(() => {
    delete (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__;
  });

  it("fails a request that got no answer with the plain summary", async () => {
    (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__ = {};
    host.failure = sent("https://127.0.0.1:53349/identity/connect/token", "error:0A00010B:SSL routines::wrong version number");
    await expect(platformFetch("https://127.0.0.1:53349/identity/connect/token")).rejects.toMatchObject({
      summary: "Could not reach https://127.0.0.1:53349: the server did not answer as https",
    });
  });
});
