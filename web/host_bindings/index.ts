// The page's side of the host: the host's own commands and the platform-service
// bindings, each loaded on first use (`hostBinding`), and the failure of the
// host's HTTP transfers, which the server client tells apart without loading it.
export { type DataFolderState, hasHost, hostBinding, hostCall, hostCommands, PROTECTION_KEY_GONE } from "./hostCommands";
export { type CertificateProblem, HostTransportError, type TransportFailureKind } from "./transportFailure";
export { BodyBytes, type BodySource, readBodyParts, readTakenBody, type TakenBody } from "./bodyParts";
export type { PiecedForm } from "./http";
