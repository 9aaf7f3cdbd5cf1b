// A response body of the host's "http" service, read through the app origin
// part by part: each part from its own address, asked for once the one before
// is read, so the parts are the backpressure (the web view drains what was
// asked for at once, whatever the reader does). Plain fetch() and nothing of
// the page: the binding reads a body here, and so does a worker that was
// handed the body's address.
import { joinBytes, reasonOf } from "../bytes";

/** Where a body is read from: its first part's address, the size of a whole part, and its length when announced. */
export interface BodySource {
  address: string;
  partSize: number;
  /** Null when the answer announced none, or one that is not the body's (a content encoding, which the host undoes). */
  length: number | null;
}

/** A body handed over unread: where to read it, and what a failed read there means. */
export interface TakenBody {
  source: BodySource;
  /** The error for a read that failed with `message`, in the words of the transfer's own failure; releases the body. */
  failed(message: string): Promise<Error>;
}

const NEXT_PART = "Quillock-Next-Part";

// The host refuses a body longer than this (as decoded).
const MAX_BODY_BYTES = 1 << 30;

/** The body's length as the answer's headers announce it, when they do for the bytes the host hands on. */
export function announcedLength(headers: Headers): number | null {
  const length = Number(headers.get("content-length") ?? NaN);
  const plain = !headers.has("content-encoding");
  return plain && Number.isSafeInteger(length) && length > 0 && length <= MAX_BODY_BYTES ? length : null;
}

/**
 * A body's bytes as they come. With its length announced, each chunk goes
 * into one buffer of that length as it arrives: joining a large answer's
 * chunks after the last one held the page's thread at the very end of the
 * read. Without it, or once the body outgrows it, the chunks are joined at
 * the end.
 */
export class BodyBytes {
  private whole: Uint8Array | null;
  private chunks: Uint8Array[] = [];
  size = 0;

  constructor(length: number | null) {
    this.whole = length === null ? null : new Uint8Array(length);
  }

  add(chunk: Uint8Array): void {
    if (this.whole && this.size + chunk.length <= this.whole.length) {
      this.whole.set(chunk, this.size);
    } else {
      if (this.whole) this.chunks.push(this.whole.subarray(0, this.size));
      this.whole = null;
      this.chunks.push(chunk);
    }
    this.size += chunk.length;
  }

  /** The bytes so far in one view, while they stand in the announced buffer; null once they outgrew it. */
  sofar(): Uint8Array | null {
    return this.whole ? this.whole.subarray(0, this.size) : null;
  }

  bytes(): Uint8Array {
    if (this.whole) return this.size === this.whole.length ? this.whole : this.whole.subarray(0, this.size);
    if (this.chunks.length !== 1) this.chunks = [joinBytes(this.chunks)];
    return this.chunks[0];
  }
}

/** A body's read that failed here; its text stands when the host knows no reason of its own. */
class BodyReadError extends Error {}

// One part, read up to `partSize` bytes: a whole part ends only once the
// next one is asked for. The web view hands the stream on in large chunks;
// gathering them here is faster than its own arrayBuffer(). Answers the
// number of bytes read.
async function readPart(stream: ReadableStream<Uint8Array>, partSize: number, body: BodyBytes, onChunk: () => void): Promise<number> {
  let size = 0;
  const reader = stream.getReader();
  while (size < partSize) {
    const { done, value } = await reader.read();
    if (done) break;
    body.add(value);
    size += value.length;
    onChunk();
  }
  return size;
}

/** A part asked for: its answer to come, and the way to call it off. */
interface AskedPart {
  answer: Promise<Response>;
  callOff(): void;
}

function askForPart(address: string): AskedPart {
  const controller = new AbortController();
  const answer = globalThis.fetch(address, { cache: "no-store", signal: controller.signal });
  // A part asked for ahead that is called off rejects unseen.
  answer.catch(() => {});
  return { answer, callOff: () => controller.abort() };
}

/**
 * Reads the whole body into `body`, calling `onChunk` after each chunk is in;
 * rejects with a BodyReadError when a part cannot be read. The next part is
 * asked for as soon as its address comes with this one's head, so that its
 * bytes follow this part's last without a round trip between them (the host
 * hands them out in order); it is called off when this part is the last.
 */
export async function readBodyParts(source: BodySource, body: BodyBytes, onChunk: () => void = () => {}): Promise<void> {
  let part = askForPart(source.address);
  for (;;) {
    let next: AskedPart | null = null;
    let size: number;
    try {
      const answer = await part.answer;
      if (!answer.ok) throw new BodyReadError(`the response body could not be read (status ${answer.status})`);
      const address = answer.headers.get(NEXT_PART);
      if (address) next = askForPart(address);
      size = answer.body ? await readPart(answer.body, source.partSize, body, onChunk) : 0;
    } catch (error) {
      next?.callOff();
      if (error instanceof BodyReadError) throw error;
      throw new BodyReadError(`the response body could not be read: ${reasonOf(error)}`);
    }
    if (size < source.partSize || !next) {
      next?.callOff();
      return;
    }
    part = next;
  }
}

/** A taken body read whole, here; a failed read rejects with the transfer's own failure. */
export async function readTakenBody(
  taken: TakenBody,
  onChunk?: () => void,
  body = new BodyBytes(taken.source.length),
): Promise<Uint8Array> {
  try {
    await readBodyParts(taken.source, body, onChunk);
  } catch (error) {
    throw await taken.failed(reasonOf(error));
  }
  return body.bytes();
}
