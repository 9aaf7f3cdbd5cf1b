// A failed transfer of the host's "http" service as the page holds it: the
// kind the host tells apart, beside the host's own text. Kept apart from the
// binding, which is loaded on first use, so that the server client can tell
// these errors apart without loading it.

/** What ended a failed transfer, as the host tells it apart (its own limits and refusals, curl's codes). */
export type TransportFailureKind =
  | "unknown-host"
  | "refused"
  | "unreachable"
  | "connect-timeout"
  | "not-reached"
  | "certificate"
  | "secure-connection"
  | "not-https"
  | "not-http"
  | "no-answer"
  | "reset"
  | "cut-off"
  | "timed-out"
  | "too-slow"
  | "too-large"
  | "redirect-refused"
  | "redirect-unreadable"
  | "too-many-redirects"
  | "cancelled"
  | "failed";

/** What is wrong with a certificate that was not trusted, when the host's check tells. */
export type CertificateProblem = "self-signed" | "unknown-issuer" | "expired" | "not-yet-valid" | "wrong-name";

export interface TransferFailure {
  kind: TransportFailureKind;
  message: string;
  redirect?: string;
  certificate?: CertificateProblem;
}

/** A transfer that failed: the host's kind beside its own text, which is the message. */
export class HostTransportError extends Error {
  readonly kind: TransportFailureKind;
  /** For a refused redirect: the address it named. */
  readonly redirect?: string;
  /** For a certificate that was not trusted: what is wrong with it, when told. */
  readonly certificate?: CertificateProblem;

  constructor(failure: TransferFailure) {
    super(failure.message);
    this.name = "HostTransportError";
    this.kind = failure.kind;
    if (failure.redirect !== undefined) this.redirect = failure.redirect;
    if (failure.certificate !== undefined) this.certificate = failure.certificate;
  }
}
