// The host's transport reports a failure in curl's words ("error sending
// request for url (…): …"). A user needs to know which address failed and
// why in plain words; the original text stays beneath for whoever needs it.

const TRANSPORT_PREFIX = "error sending request for url";

// First match wins; the patterns are curl's and OpenSSL's own texts.
const REASONS: [RegExp, string][] = [
  [/wrong version number|packet length too long|unknown protocol|record layer failure/i, "the server did not answer as https"],
  [/HTTP\/0\.9/i, "the server did not answer as plain http"],
  [/certificate|SSL peer|issuer|self.signed/i, "its certificate is not trusted"],
  [/could not resolve host|name or service not known|resolve/i, "the host name is not known"],
  [/network is unreachable|no route to host/i, "the network cannot reach it"],
  [/timed out/i, "the server did not answer in time"],
  [/connection refused|couldn't connect|failed to connect/i, "the server refused the connection"],
  [/empty reply|connection reset|recv failure|connection was reset/i, "the server closed the connection without an answer"],
];

/** A request that never got an answer: `message` is the plain summary and the transport's text beneath it. */
export class ConnectionError extends Error {
  constructor(
    readonly summary: string,
    readonly detail: string,
  ) {
    super(`${summary}\n${detail}`);
    this.name = "ConnectionError";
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

export function isTransportFailure(text: string): boolean {
  return text.startsWith(TRANSPORT_PREFIX);
}

/** The plain summary of a transport failure of a request to `url`. */
export function connectionFailureSummary(url: string, transportText: string): string {
  // The request's own address comes first, in brackets; only the words after it say what went wrong.
  const cause = transportText.slice(transportText.indexOf("): ") + 3);
  const reason = REASONS.find(([pattern]) => pattern.test(cause))?.[1];
  const address = addressOf(url);
  return reason ? `Could not reach ${address}: ${reason}` : `Could not reach ${address}`;
}

/** The error a rejected request ends in: a ConnectionError for a transport failure, anything else unchanged. */
export function connectionFailure(url: string, error: unknown): unknown {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (!isTransportFailure(text)) return error;
  return new ConnectionError(connectionFailureSummary(url, text), text);
}
