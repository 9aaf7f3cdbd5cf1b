// The host's transport reports a failure with a kind beside its own text
// ("error sending request for url (…): …"). A user needs to know which
// address failed and what happened in plain words: whether the server was
// reached at all, and for a change that reached it, that it may have been
// applied. The transport's text stays beneath for whoever needs it.
import { type CertificateProblem, HostTransportError, type TransportFailureKind } from "../host_bindings";
import { APP_NAME } from "./appInfo";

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

/** What the host told beside the kind: the address a refused redirect named, what is wrong with a certificate. */
interface Named {
  redirect: string;
  certificate?: CertificateProblem;
}

interface Words {
  /** The summary, given the request's address and what the host named beside the kind. */
  say: (address: string, named: Named) => string;
  /** The request got to the server, so a change it carried may have been made there. */
  reached: boolean;
}

const notReached = (reason: string): Words => ({ say: (a) => `Could not reach ${a}: ${reason}`, reached: false });
const reached = (say: (address: string, named: Named) => string): Words => ({ say, reached: true });

// The program takes no certificate store of the system's: where the root is
// the trouble, the user is told which roots count.
const ONLY_PUBLIC_ROOTS = `${APP_NAME} trusts only the public root certificates built into it.`;
const CERTIFICATE_PROBLEMS: Record<CertificateProblem, { what: string; root: boolean }> = {
  "self-signed": { what: "it is self-signed", root: true },
  "unknown-issuer": { what: "it comes from a private or unknown authority", root: true },
  expired: { what: "it has expired", root: false },
  "not-yet-valid": { what: "it is not valid yet (is this computer's clock right?)", root: false },
  "wrong-name": { what: "it was made for another server name", root: false },
};

/** A problem of the server's, not of what the user typed: the server, and what is wrong with its certificate. */
function untrustedCertificate(address: string, problem: CertificateProblem | undefined): string {
  const told = problem ? CERTIFICATE_PROBLEMS[problem] : undefined;
  const summary = `The server ${address} has a certificate that is not trusted${told ? `: ${told.what}` : ""}`;
  return told && !told.root ? summary : `${summary}. ${ONLY_PUBLIC_ROOTS}`;
}

const WORDS: Record<Exclude<TransportFailureKind, "cancelled">, Words> = {
  "unknown-host": notReached("the host name is not known"),
  refused: notReached("the server refused the connection"),
  unreachable: notReached("the network cannot reach it"),
  "connect-timeout": notReached("the server did not answer in time"),
  "not-reached": notReached("the connection could not be made"),
  certificate: { say: (a, named) => untrustedCertificate(a, named.certificate), reached: false },
  "secure-connection": { say: (a) => `The server at ${a} broke off the secure connection before it was made`, reached: false },
  // Its address was written without a scheme, and so taken as https.
  "not-https": {
    say: (a) => `The server at ${a} does not answer in HTTPS. If it is a plain HTTP server, write http:// before its address.`,
    reached: false,
  },
  "not-http": reached((a) => `${a} did not answer as an HTTP server`),
  "no-answer": reached((a) => `${a} closed the connection without an answer`),
  reset: reached((a) => `The connection to ${a} broke before the whole answer came`),
  "cut-off": reached((a) => `The answer from ${a} was cut off`),
  "timed-out": reached((a) => `${a} stopped answering`),
  "too-slow": reached((a) => `${a} answered too slowly`),
  "too-large": reached((a) => `The answer from ${a} is too large to read, so nothing here was changed`),
  "redirect-refused": reached((a, { redirect }) => `${a} sent the request on to ${redirect}, another server; it was not followed there`),
  "redirect-unreadable": reached(
    (a, { redirect }) => `${a} sent the request on to an address that cannot be read (${redirect}); it was not followed`,
  ),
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
  certificate?: CertificateProblem,
): string {
  const words = WORDS[kind] ?? WORDS.failed;
  const summary = words.say(addressOf(url), { redirect, certificate });
  return words.reached && !READS.has(method.toUpperCase()) ? `${summary}; the server may have applied the change` : summary;
}

/** The error a rejected request ends in: a ConnectionError for a transport failure, anything else unchanged. */
export function connectionFailure(url: string, method: string, error: unknown): unknown {
  if (!(error instanceof HostTransportError) || error.kind === "cancelled") return error;
  const summary = connectionFailureSummary(url, method, error.kind, error.redirect, error.certificate);
  return new ConnectionError(error.kind, summary, error.message);
}
