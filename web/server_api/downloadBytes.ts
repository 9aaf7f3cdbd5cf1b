import { reasonOf } from "../bytes";
import { BodyBytes, readBodyParts, type TakenBody } from "../host_bindings";
import { ApiError } from "./apiError";
import { discardBody, type PlatformResponse } from "./host";
import { platformFetch } from "./platformFetch";
import { serverAddress } from "./serverUrl";

/** A download that came larger than its caller allows: it was cut off there, and nothing past it was kept. */
export class DownloadTooLargeError extends Error {
  constructor(readonly maxBytes: number) {
    super(`The download was larger than ${maxBytes} bytes`);
    this.name = "DownloadTooLargeError";
  }
}

/**
 * The bytes of a file, at most `maxBytes` of them. A plain GET with no headers
 * at all: the address the server hands out carries its own authorisation, and
 * no token may go with it. A longer answer is refused as soon as it shows (its
 * announced length, else the first bytes past the bound): a server may send
 * anything, and the whole of it would stand in memory.
 */
export async function downloadBytes(pathOrUrl: string, maxBytes: number): Promise<Uint8Array> {
  const response = await platformFetch(serverAddress(pathOrUrl), { method: "GET" });
  if (!response.ok) {
    discardBody(response);
    throw new ApiError(`Download failed (${response.status})`, response.status, null);
  }
  const taken = response.takeBody?.() ?? null;
  if (taken) return takenBodyUpTo(taken, maxBytes);
  const stream = response.stream?.() ?? null;
  if (stream) return streamUpTo(stream, maxBytes);
  return wholeUpTo(response, maxBytes);
}

async function takenBodyUpTo(taken: TakenBody, maxBytes: number): Promise<Uint8Array> {
  const announced = taken.source.length;
  if (announced !== null && announced > maxBytes) {
    await taken.failed("refused for its length");
    throw new DownloadTooLargeError(maxBytes);
  }
  const body = new BodyBytes(announced);
  let over = false;
  try {
    await readBodyParts(taken.source, body, () => {
      over = body.size > maxBytes;
      if (over) throw new DownloadTooLargeError(maxBytes);
    });
  } catch (error) {
    // Releases the host's transfer either way.
    const failure = await taken.failed(reasonOf(error));
    throw over ? new DownloadTooLargeError(maxBytes) : failure;
  }
  return body.bytes();
}

async function streamUpTo(stream: ReadableStream<Uint8Array>, maxBytes: number): Promise<Uint8Array> {
  const body = new BodyBytes(null);
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return body.bytes();
    body.add(value);
    if (body.size > maxBytes) {
      void reader.cancel().catch(() => {});
      throw new DownloadTooLargeError(maxBytes);
    }
  }
}

// A transport that hands the body over only whole.
async function wholeUpTo(response: PlatformResponse, maxBytes: number): Promise<Uint8Array> {
  const bytes = await response.bytes();
  if (bytes.length > maxBytes) throw new DownloadTooLargeError(maxBytes);
  return bytes;
}
