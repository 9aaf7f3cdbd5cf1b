// The host's transport reports a failure with a kind beside its own text
// ("error sending request for url (…): …"). A user needs to know which
// address failed and what happened in plain words: whether the server was
// reached at all, and for a change that reached it, that it may have been
// applied. The transport's text stays beneath for whoever needs it.
import { HostTransportError, type TransportFailureKind } from "../host_bindings";

export type { TransportFailureKind };

/** A request that got no usable answer: `message` is the plain summary and the transport's text beneath it. */
export class ConnectionError extends Error {
  constructor(
    readonly kind: TransportFailureKind,
    readonly summary: string,
    readonly detail: string,
  ) {
    super(`${summary}\n${detail}`);
    this.name = "ConnectionError";
  }

  /** The request got to the server, so a change it carried may have been made there. */
  get reached(): boolean {
    return this.kind === "cancelled" || (WORDS[this.kind] ?? WORDS.failed).reached;
  }
}

/** The address as a user typed it: scheme, host and port (the path of one request is noise here). */
function addressOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

interface Words {
  /** The summary, given the request's address and the address a refused redirect named. */
  say: (address: string, redirect: string) => string;
  /** The request got to the server, so a change it carried may have been made there. */
  reached: boolean;
}

const notReached = (reason: string): Words => ({ say: (a) => `Could not reach ${a}: ${reason}`, reached: false });
const reached = (say: (address: string, redirect: string) => string): Words => ({ say, reached: true });

const WORDS: Record<Exclude<TransportFailureKind, "cancelled">, Words> = {
  "unknown-host": notReached("the host name is not known"),
  refused: notReached("the server refused the connection"),
  unreachable: notReached("the network cannot reach it"),
  "connect-timeout": notReached("the server did not answer in time"),
  "not-reached": { say: (a) => `Could not reach ${a}`, reached: false },
  certificate: notReached("its certificate is not trusted"),
  "secure-connection": notReached("a secure connection could not be made (is it an https server?)"),
  "not-http": reached((a) => `${a} did not answer as an HTTP server`),
  "no-answer": reached((a) => `${a} closed the connection without an answer`),
  reset: reached((a) => `The connection to ${a} broke before the whole answer came`),
  "cut-off": reached((a) => `The answer from ${a} was cut off`),
  "timed-out": reached((a) => `${a} stopped answering`),
  "too-slow": reached((a) => `${a} answered too slowly`),
  "too-large": reached((a) => `The answer from ${a} is too large to read, so nothing here was changed`),
  "redirect-refused": reached((a, to) => `${a} sent the request on to ${to}, another server; it was not followed there`),
  "redirect-unreadable": reached((a, to) => `${a} sent the request on to an address that cannot be read (${to}); it was not followed`),
  "too-many-redirects": reached((a) => `${a} sent the request on too many times`),
  failed: reached((a) => `The request to ${a} failed`),
};

// Reading an answer changes nothing on the server.
const READS = new Set(["GET", "HEAD"]);

/** The plain summary of a transport failure of a `method` request to `url`. */
export function connectionFailureSummary(
  url: string,
  method: string,
  kind: Exclude<TransportFailureKind, "cancelled">,
  redirect = "",
): string {
  const words = WORDS[kind] ?? WORDS.failed;
  const summary = words.say(addressOf(url), redirect);
  return words.reached && !READS.has(method.toUpperCase()) ? `${summary}; the server may have applied the change` : summary;
}

/** The error a rejected request ends in: a ConnectionError for a transport failure, anything else unchanged. */
export function connectionFailure(url: string, method: string, error: unknown): unknown {
  if (!(error instanceof HostTransportError) || error.kind === "cancelled") return error;
  return new ConnectionError(error.kind, connectionFailureSummary(url, method, error.kind, error.redirect), error.message);
}
