// The sync answer read by a worker as it comes from the host, so that its
// items are decrypted while the rest is still on its way: the worker fetches
// the body's parts itself (the page's thread only hands it the address),
// finds each item's bytes as they arrive, and hands the items on in chunks,
// with the profile as soon as it is whole (the keys are made from it
// meanwhile). The whole answer is judged at its end by the rules the read of
// a whole answer takes; only then does anything count.
import { movableBuffer, reasonOf } from "../bytes";
import { BodyBytes, readBodyParts } from "../host_bindings";
import { readSyncBody, readSyncProfile, syncHead, UnreadableAnswerError } from "../server_api";
import { ItemListScanner, itemRange, withoutItems } from "./syncBodyItems";
import { ItemPlacesBuilder } from "./itemPlaces";
import { type Skipped, splitSyncBody, type StreamChunk, type StreamJob, type StreamPartial, type StreamReply } from "./syncBodyJobs";

// The items are looked for again after this many new bytes: each look reads
// only the bytes after the last whole item.
const LOOK_BYTES = 256 * 1024;

/** Reads the answer of `job.source`, handing on what is whole as it comes through `tell`. */
export async function runStreamJob(job: StreamJob, tell: (partial: StreamPartial, transfer: ArrayBuffer[]) => void): Promise<StreamReply> {
  const body = new BodyBytes(job.source.length);
  const scanner = new ItemListScanner();
  // The items' places are taken as the items are found, while the rest of the body comes.
  const places = new ItemPlacesBuilder();
  let handedOn = 0;
  let looked = 0;
  let profileTold = false;

  const look = () => {
    const sofar = body.sofar();
    if (!sofar || scanner.unusual) return;
    scanner.advance(sofar, false);
    places.take(sofar, scanner.listSoFar());
    looked = sofar.length;
    if (!profileTold && scanner.listStart >= 0) {
      profileTold = true;
      const place = scanner.profile;
      const profile = place && readSyncProfile(sofar.subarray(place.start, place.end));
      if (profile) tell({ id: job.id, partial: "profile", profile }, []);
    }
    while (!scanner.unusual && scanner.count - handedOn >= job.chunkItems) {
      const chunk = chunkOf(sofar, scanner, handedOn, handedOn + job.chunkItems);
      handedOn = chunk.to;
      tell({ id: job.id, partial: "items", chunk }, [chunk.bytes]);
    }
  };

  try {
    await readBodyParts(job.source, body, () => {
      if (body.size - looked >= LOOK_BYTES) look();
    });
  } catch (error) {
    return { id: job.id, ok: false, unreadable: false, readFailed: true, message: reasonOf(error) };
  }

  const bytes = body.bytes();
  const skipped: Skipped = [];
  const report = (list: string, id: string | null) => skipped.push([list, id]);
  try {
    if (!scanner.unusual) scanner.advance(bytes, true);
    const list = scanner.result();
    if (!list) {
      const whole = splitSyncBody(bytes, [], job.pieces, report);
      const chunks = whole.chunks.map((chunk) => ({ from: -1, to: -1, bytes: chunk }));
      return { id: job.id, ok: true, afresh: true, head: whole.head, chunks, body: movableBuffer(bytes), skipped, places: null };
    }
    const head = syncHead(readSyncBody(withoutItems(bytes, list), report));
    places.take(bytes, list);
    // The last items are the ones everyone waits for: split over every worker.
    const left = list.count - handedOn;
    const pieces = Math.max(1, Math.min(job.pieces, left));
    const chunks: StreamChunk[] = [];
    for (let i = 0; i < pieces; i++) {
      const from = handedOn + Math.floor((i * left) / pieces);
      const to = handedOn + Math.floor(((i + 1) * left) / pieces);
      if (to > from || left === 0) chunks.push(chunkOf(bytes, scanner, from, to));
    }
    return { id: job.id, ok: true, afresh: false, head, chunks, body: movableBuffer(bytes), skipped, places: places.places(list) };
  } catch (error) {
    const unreadable = error instanceof UnreadableAnswerError;
    return { id: job.id, ok: false, unreadable, readFailed: false, message: reasonOf(error) };
  }
}

function chunkOf(body: Uint8Array, scanner: ItemListScanner, from: number, to: number): StreamChunk {
  const bytes = to > from ? itemRange(body, scanner.listSoFar(), from, to) : new TextEncoder().encode("[]");
  return { from, to, bytes: movableBuffer(bytes) };
}
