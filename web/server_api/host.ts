// The host services this client uses, each binding loaded on first use and
// kept: HTTP for every request, the operating-system facts for the device.
import type { PlatformRequest, PlatformResponse } from "./platformFetch";

/** True when the host's command bridge is present in the page. */
export function isNativeShell(): boolean {
  return (globalThis as { __QUILLOCK__?: unknown }).__QUILLOCK__ !== undefined;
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
