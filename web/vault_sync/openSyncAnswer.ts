// The server's sync answer opened as it comes: one worker reads the body from
// the host and hands the items on in chunks while the rest is on its way, the
// others decrypt them meanwhile, with the keys made from the profile that
// comes first. Nothing counts until the whole answer has passed the checks a
// whole answer's read makes; an answer in another form, a body no worker can
// take, or a small one, takes the road of `openSyncBody`.
import { reasonOf } from "../bytes";
import { readTakenBody, type TakenBody } from "../host_bindings";
import { type UnreadBody, warnSkippedRecord } from "../server_api";
import {
  type DecryptedCipher,
  type RawUnlockedKeys,
  rawUnlockedKeys,
  type ServerCipher,
  type UnlockedKeys,
  workerCountFor,
} from "../vault_crypto";
import {
  afterNextFrame,
  decryptChunk,
  ESTIMATED_ITEM_BYTES,
  type KeysFor,
  MIN_WORKER_BODY_BYTES,
  type OpenedSync,
  openSyncBody,
} from "./openSyncBody";
import { chunkItems, splitSyncBody, type StreamChunk, type StreamPartial, type StreamReply, unreadableReply } from "./syncBodyJobs";
import { findItemList, itemRange } from "./syncBodyItems";
import { itemPlaces } from "./itemPlaces";
import { syncPool as pool } from "./syncPool";
import { vaultFrom } from "./vaultFrom";

// Items handed on in chunks of this many while the answer comes: a few tenths
// of a second of one worker's decryption, small enough that the last ones
// (what the vault waits for once the bytes are in) are soon done.
const STREAM_CHUNK_ITEMS = 1_000;

// Chunks a worker holds while the body comes: one at work and one to take up
// at once, so that no worker stands idle while this thread is busy.
const IN_HAND_WHILE_COMING = 2;

/**
 * The vault of the server's answer. An answer that is not a vault throws
 * `UnreadableAnswerError`, a failed read the transfer's failure; single bad
 * records are left out with a warning, items that cannot be decrypted keep
 * their place flagged.
 */
export async function openSyncAnswer(answer: UnreadBody, keysFor: KeysFor): Promise<OpenedSync> {
  const platform = pool.platform();
  const taken = platform ? answer.takeBody() : null;
  if (!taken) return withPlaces(await openSyncBody(await answer.bytes(), [], keysFor));
  const length = taken.source.length;
  // One worker reads, the others decrypt.
  const workers = platform && length !== null ? workerCountFor(Math.floor(length / ESTIMATED_ITEM_BYTES), platform.parallelism) : 0;
  if (length === null || length < MIN_WORKER_BODY_BYTES || workers < 2)
    return withPlaces(await openSyncBody(await readTakenBody(taken), [], keysFor));
  return pool.hold(() => openAsItComes(taken, workers, keysFor));
}

/** An answer read on this thread with its items' places, when it is small enough that finding them costs no frame. */
function withPlaces(opened: OpenedSync): OpenedSync {
  if (opened.body.length >= MIN_WORKER_BODY_BYTES) return opened;
  const list = findItemList(opened.body);
  return { ...opened, places: list && itemPlaces(opened.body, list) };
}

/** A promise settled from outside, once. */
function later<T>() {
  let settle!: (value: T | Promise<T>) => void;
  const promise = new Promise<T>((resolve) => (settle = resolve));
  let settled = false;
  return {
    promise,
    settle(value: T | Promise<T>) {
      if (settled) return;
      settled = true;
      settle(value);
    },
  };
}

async function openAsItComes(taken: TakenBody, workers: number, keysFor: KeysFor): Promise<OpenedSync> {
  pool.warm(workers);
  const keys = later<UnlockedKeys>();
  // A failure of the keys is the answer's, told once all of it is known.
  keys.promise.catch(() => {});
  let profile: unknown = null;
  let heard = false;
  const final = later<StreamReply | null>();
  const parts: Promise<DecryptedCipher[]>[] = [];

  // A chunk lost with a worker that stopped is found again in the whole answer's bytes.
  const lostItems = async (chunk: StreamChunk): Promise<ServerCipher[]> => {
    const reply = await final.promise;
    const list = reply?.ok ? findItemList(new Uint8Array(reply.body)) : null;
    if (!reply?.ok || !list) throw new Error("The vault could not be read: a worker stopped");
    return chunkItems(itemRange(new Uint8Array(reply.body), list, chunk.from, chunk.to).buffer as ArrayBuffer);
  };
  // While the body comes, every decrypting worker holds no more than a few of
  // its chunks, and the chunks they cannot take yet wait here: a chunk handed
  // to a busy worker could not go to the one that is free first. Once the body
  // is in, every worker takes what is waiting, the least busy first.
  let bodyIn = false;
  const inHand = new Array<number>(workers).fill(0);
  const waiting: Array<{ chunk: StreamChunk; settle: (part: Promise<DecryptedCipher[]>) => void }> = [];
  let made: { keys: UnlockedKeys; raw: RawUnlockedKeys } | null = null;
  const handOut = () => {
    if (!made) return;
    const { keys, raw } = made;
    const limit = bodyIn ? Infinity : IN_HAND_WHILE_COMING;
    while (waiting.length > 0) {
      let worker = 1;
      for (let other = 2; other < workers; other++) if (inHand[other] < inHand[worker]) worker = other;
      if (inHand[worker] >= limit) return;
      const { chunk, settle } = waiting.shift()!;
      inHand[worker]++;
      const part = decryptChunk(worker, chunk.bytes, raw, keys, () => lostItems(chunk));
      const done = () => {
        inHand[worker]--;
        handOut();
      };
      part.then(done, done);
      settle(part);
    }
  };
  keys.promise.then(
    (ready) => {
      made = { keys: ready, raw: rawUnlockedKeys(ready) };
      handOut();
    },
    () => {},
  );
  const decrypt = (chunk: StreamChunk): Promise<DecryptedCipher[]> => {
    const part = new Promise<DecryptedCipher[]>((settle) => waiting.push({ chunk, settle }));
    // Keys that could not be made fail every chunk.
    const decrypted = keys.promise.then(() => part);
    decrypted.catch(() => {});
    handOut();
    return decrypted;
  };
  const told = (message: StreamPartial) => {
    heard = true;
    if (message.partial === "profile") {
      profile = message.profile;
      keys.settle(keysFor({ profile: message.profile }));
    } else {
      parts.push(decrypt(message.chunk));
    }
  };

  const job = { kind: "stream" as const, id: pool.jobId(), source: taken.source, chunkItems: STREAM_CHUNK_ITEMS, pieces: workers - 1 };
  let reply: StreamReply;
  try {
    reply = (await pool.run(0, job, [], (partial) => told(partial as StreamPartial))) as StreamReply;
  } catch (error) {
    final.settle(null);
    // A worker that never began leaves the body to be read here; one that stopped midway took part of it.
    if (heard) throw new Error(`The vault could not be read: ${reasonOf(error)}`, { cause: error });
    console.warn("Sync worker unavailable, reading the vault on this thread", reasonOf(error));
    return openSyncBody(await readTakenBody(taken), [], keysFor);
  }
  bodyIn = true;
  handOut();
  final.settle(reply);
  if (!reply.ok) {
    if (reply.readFailed) throw await taken.failed(reply.message);
    if (reply.unreadable) throw unreadableReply(reply);
    throw new Error(`The vault could not be read: ${reply.message}`);
  }
  for (const [list, id] of reply.skipped) warnSkippedRecord(list, id);
  const body = new Uint8Array(reply.body);
  const { head, places } = reply;
  // Keys made from a profile other than the one the whole answer holds would not be its keys.
  if (profile !== null && JSON.stringify(profile) !== JSON.stringify(head.profile)) return openSyncBody(body, [], keysFor);
  keys.settle(keysFor(head));
  const ready = await keys.promise;
  let items: DecryptedCipher[];
  if (reply.afresh) {
    let again: ArrayBuffer[] | null = null;
    const raw = rawUnlockedKeys(ready);
    const lost = (index: number) => chunkItems((again ??= splitSyncBody(body, [], workers - 1, () => {}).chunks)[index]);
    const decrypted = reply.chunks.map((chunk, index) =>
      decryptChunk(1 + (index % (workers - 1)), chunk.bytes, raw, ready, () => lost(index)),
    );
    items = (await Promise.all(decrypted)).flat();
  } else {
    for (const chunk of reply.chunks) parts.push(decrypt(chunk));
    items = (await Promise.all(parts)).flat();
  }
  const vault = await vaultFrom(head, items, ready);
  // As on the whole answer's road: the sort's frame and the store's drawing of the vault apart.
  await afterNextFrame();
  return { head, keys: ready, vault, body, places };
}
