import { ApiError } from "./apiError";
import { discardBody } from "./host";
import { platformFetch } from "./platformFetch";
import { serverAddress } from "./serverUrl";

/**
 * The bytes of a file. A plain GET with no headers at all: the address the
 * server hands out carries its own authorisation, and no token may go with it.
 */
export async function downloadBytes(pathOrUrl: string): Promise<Uint8Array> {
  const response = await platformFetch(serverAddress(pathOrUrl), { method: "GET" });
  if (!response.ok) {
    discardBody(response);
    throw new ApiError(`Download failed (${response.status})`, response.status, null);
  }
  return response.bytes();
}
