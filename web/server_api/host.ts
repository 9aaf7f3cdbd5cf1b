// The host services this client uses, each binding loaded on first use and
// kept: HTTP for every request, the operating-system facts for the device.
import { hostBinding, type PiecedForm, type TakenBody } from "../host_bindings";

export { hasHost } from "../host_bindings";

export interface PlatformRequest {
  method?: string;
  /** Name and value pairs, sent in this order. */
  headers?: Record<string, string>;
  body?: string | Uint8Array | FormData | PiecedForm | null;
}

export interface PlatformResponse {
  status: number;
  /** Status 200-299. */
  ok: boolean;
  text(): Promise<string>;
  bytes(): Promise<Uint8Array>;
  /** Releases a body that will not be read (the host holds its transfer until then). */
  discard?(): void;
  /** The body handed over unread, to be read by a worker; absent or null where only this thread can read it. */
  takeBody?(): TakenBody | null;
  /** The body as it comes, for a reader that may stop early; absent where the transport hands it over otherwise. */
  stream?(): ReadableStream<Uint8Array> | null;
}

export type { PiecedForm, TakenBody };

/** A caller that gives up on an answer without reading it releases the body this way. */
export function discardBody(response: PlatformResponse): void {
  response.discard?.();
}

export async function hostPlatformName(): Promise<string> {
  return (await hostBinding("os")).platform();
}

export async function hostFetch(url: string, request: PlatformRequest): Promise<PlatformResponse> {
  return (await hostBinding("http")).fetch(url, request);
}
