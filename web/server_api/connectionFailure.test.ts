import { afterEach, describe, expect, it, vi } from "vitest";
import { type CertificateProblem, HostTransportError, type TransportFailureKind } from "../host_bindings/transportFailure";
import { ConnectionError, connectionFailure, connectionFailureSummary } from "./connectionFailure";
import { platformFetch } from "./platformFetch";

const host = vi.hoisted(() => ({ failure: null as unknown, bodyFailure: null as unknown }));
vi.mock("../host_bindings/http", () => ({
  fetch: async () => {
    if (host.failure) throw host.failure;
    return {
      status: 200,
      ok: true,
      text: async () => Promise.reject(host.bodyFailure),
      bytes: async () => Promise.reject(host.bodyFailure),
    };
  },
}));

const URL_ = "https://vault.lan/api/ciphers/1";
const sent = (cause: string) => `error sending request for url (${URL_}): ${cause}`;
const failure = (kind: TransportFailureKind, cause: string, redirect?: string) =>
  new HostTransportError({ kind, message: sent(cause), ...(redirect ? { redirect } : {}) });

describe("connectionFailureSummary", () => {
  // The words for each kind, for a read and for a change: "Could not reach"
  // only where the request never got to the server, and "may have applied"
  // only for a change that did get there.
  it.each<[Exclude<TransportFailureKind, "cancelled">, string, string]>([
    ["unknown-host", "Could not reach https://vault.lan: the host name is not known", ""],
    ["refused", "Could not reach https://vault.lan: the server refused the connection", ""],
    ["unreachable", "Could not reach https://vault.lan: the network cannot reach it", ""],
    ["connect-timeout", "Could not reach https://vault.lan: the server did not answer in time", ""],
    ["not-reached", "Could not reach https://vault.lan: the connection could not be made", ""],
    [
      "certificate",
      "The server https://vault.lan has a certificate that is not trusted. Quillock trusts only the public root certificates built into it.",
      "",
    ],
    ["secure-connection", "The server at https://vault.lan broke off the secure connection before it was made", ""],
    [
      "not-https",
      "The server at https://vault.lan does not answer in HTTPS. If it is a plain HTTP server, write http:// before its address.",
      "",
    ],
    ["not-http", "https://vault.lan did not answer as an HTTP server", "; the server may have applied the change"],
    ["no-answer", "https://vault.lan closed the connection without an answer", "; the server may have applied the change"],
    ["reset", "The connection to https://vault.lan broke before the whole answer came", "; the server may have applied the change"],
    ["cut-off", "The answer from https://vault.lan was cut off", "; the server may have applied the change"],
    ["timed-out", "https://vault.lan stopped answering", "; the server may have applied the change"],
    ["too-slow", "https://vault.lan answered too slowly", "; the server may have applied the change"],
    [
      "too-large",
      "The answer from https://vault.lan is too large to read, so nothing here was changed",
      "; the server may have applied the change",
    ],
    [
      "redirect-refused",
      "https://vault.lan sent the request on to https://elsewhere.test/steal, another server; it was not followed there",
      "; the server may have applied the change",
    ],
    [
      "redirect-unreadable",
      "https://vault.lan sent the request on to an address that cannot be read (https://elsewhere.test/steal); it was not followed",
      "; the server may have applied the change",
    ],
    ["too-many-redirects", "https://vault.lan sent the request on too many times", "; the server may have applied the change"],
    ["failed", "The request to https://vault.lan failed", "; the server may have applied the change"],
  ])("%s", (kind, read, change) => {
    const redirect = kind.startsWith("redirect") ? "https://elsewhere.test/steal" : "";
    expect(connectionFailureSummary(URL_, "GET", kind, redirect)).toBe(read);
    expect(connectionFailureSummary(URL_, "put", kind, redirect)).toBe(read + change);
  });

  it.each<[CertificateProblem, string]>([
    ["self-signed", ": it is self-signed. Quillock trusts only the public root certificates built into it."],
    ["unknown-issuer", ": it comes from a private or unknown authority. Quillock trusts only the public root certificates built into it."],
    ["expired", ": it has expired"],
    ["not-yet-valid", ": it is not valid yet (is this computer's clock right?)"],
    ["wrong-name", ": it was made for another server name"],
  ])("names a certificate that is %s as the server's problem", (problem, words) => {
    const error = connectionFailure(
      URL_,
      "POST",
      new HostTransportError({ kind: "certificate", message: sent("SSL"), certificate: problem }),
    );
    expect((error as ConnectionError).summary).toBe(`The server https://vault.lan has a certificate that is not trusted${words}`);
  });

  it("words a kind it does not know as a failed request, without saying the server was not reached", () => {
    expect(connectionFailureSummary(URL_, "GET", "something-new" as "failed")).toBe("The request to https://vault.lan failed");
  });
});

describe("connectionFailure", () => {
  it.each([
    ["an AbortError", new DOMException("The operation was aborted.", "AbortError")],
    ["a cancelled request", failure("cancelled", "the request was cancelled")],
    ["a refused command", new Error("Permission denied")],
    // English that looks like a transport's is not guessed at.
    ["a text that reads like a failure", new Error(sent("Could not resolve host: vault.lan"))],
  ])("passes %s through unchanged", (_name, error) => {
    expect(connectionFailure(URL_, "GET", error)).toBe(error);
  });

  it("puts the plain summary first and the transport's text beneath it, unchanged", () => {
    const error = connectionFailure(URL_, "GET", failure("unknown-host", "Could not resolve host: vault.lan")) as ConnectionError;
    expect(error).toBeInstanceOf(ConnectionError);
    expect(error.kind).toBe("unknown-host");
    expect(error.message).toBe(
      `Could not reach https://vault.lan: the host name is not known\n${sent("Could not resolve host: vault.lan")}`,
    );
    expect(error.detail).toBe(sent("Could not resolve host: vault.lan"));
  });
});

describe("platformFetch inside the host", () => {
  afterEach(() => {
    delete (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__;
    host.failure = host.bodyFailure = null;
  });

  it("words a failure before the answer and one while its body is read by their kinds", async () => {
    (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__ = {};
    host.failure = failure("redirect-refused", "redirect to another origin refused: http://elsewhere.test/x", "http://elsewhere.test/x");
    await expect(platformFetch(URL_, { method: "POST" })).rejects.toMatchObject({
      summary:
        "https://vault.lan sent the request on to http://elsewhere.test/x, another server; it was not followed there; the server may have applied the change",
    });

    host.failure = null;
    host.bodyFailure = failure("too-large", "the response body is larger than the limit of 1024 MiB");
    const response = await platformFetch(URL_);
    for (const read of [() => response.text(), () => response.bytes()]) {
      await expect(read()).rejects.toMatchObject({
        summary: "The answer from https://vault.lan is too large to read, so nothing here was changed",
        detail: sent("the response body is larger than the limit of 1024 MiB"),
      });
    }
  });
});
