// The host services this client uses, each binding loaded on first use and
// kept: HTTP for every request, the operating-system facts for the device.
export { hasHost } from "../host_bindings/core";

export interface PlatformRequest {
  method?: string;
  /** Name and value pairs, sent in this order. */
  headers?: Record<string, string>;
  body?: string | Uint8Array | FormData | null;
}

export interface PlatformResponse {
  status: number;
  /** Status 200-299. */
  ok: boolean;
  text(): Promise<string>;
  bytes(): Promise<Uint8Array>;
  /** Releases a body that will not be read (the host holds its transfer until then). */
  discard?(): void;
}

/** A caller that gives up on an answer without reading it releases the body this way. */
export function discardBody(response: PlatformResponse): void {
  response.discard?.();
}

export async function hostPlatformName(): Promise<string> {
  const os = await import("../host_bindings/os");
  return os.platform();
}

let httpBinding: Promise<typeof import("../host_bindings/http")> | null = null;

export async function hostFetch(url: string, request: PlatformRequest): Promise<PlatformResponse> {
  // A binding that failed to load is tried again by the next request.
  httpBinding ??= import("../host_bindings/http").catch((error: unknown) => {
    httpBinding = null;
    throw error;
  });
  const http = await httpBinding;
  return http.fetch(url, request);
}
