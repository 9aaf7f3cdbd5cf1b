// The server's sync answer opened as it comes: one worker reads the body from
// the host and hands the items on in chunks while the rest is on its way, the
// others decrypt them meanwhile, with the keys made from the profile that
// comes first. Nothing counts until the whole answer has passed the checks a
// whole answer's read makes; an answer in another form, a body no worker can
// take, or a small one, takes the road of `openSyncBody`.
import { reasonOf } from "../bytes";
import { readTakenBody, type TakenBody } from "../host_bindings";
import { type SyncHead, type UnreadBody, warnSkippedRecord } from "../server_api";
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
  const keys = new KeysOnce(keysFor);
  const handOut = new HandOut(workers, keys);
  const read = await readAsItComes(taken, workers, keys, handOut);
  if (!read) return openSyncBody(await readTakenBody(taken), [], keysFor);
  const { reply, profile } = read;
  const body = new Uint8Array(reply.body);
  const { head, places } = reply;
  // Keys made from a profile other than the one the whole answer holds would not be its keys.
  if (profile !== null && JSON.stringify(profile) !== JSON.stringify(head.profile)) return openSyncBody(body, [], keysFor);
  keys.from(head);
  const ready = await keys.made;
  const items = reply.afresh ? await decryptAfresh(reply.chunks, body, workers, ready) : await handOut.allItems(reply.chunks);
  const vault = await vaultFrom(head, items, ready);
  // As on the whole answer's road: the sort's frame and the store's drawing of the vault apart.
  await afterNextFrame();
  return { head, keys: ready, vault, body, places };
}

/** The keys, made once, from the first profile told. */
class KeysOnce {
  private readonly keys = later<UnlockedKeys>();
  readonly made = this.keys.promise;
  private asked = false;

  constructor(private readonly keysFor: KeysFor) {
    // A failure of the keys is the answer's, told once all of it is known.
    this.made.catch(() => {});
  }

  from(head: Pick<SyncHead, "profile">): void {
    if (this.asked) return;
    this.asked = true;
    this.keys.settle(this.keysFor(head));
  }
}

type ReadAnswer = StreamReply & { ok: true };

/**
 * The reading worker's job, each chunk it tells handed out as it comes: its
 * reply (its skipped records told) and the profile it told first; null when
 * no worker began, which leaves the body to this thread. A reader that stopped
 * midway took part of the body with it, which fails the answer, as does a
 * body that failed or turned out not to be a vault.
 */
async function readAsItComes(
  taken: TakenBody,
  workers: number,
  keys: KeysOnce,
  handOut: HandOut,
): Promise<{ reply: ReadAnswer; profile: unknown } | null> {
  let profile: unknown = null;
  let heard = false;
  const told = (message: StreamPartial) => {
    heard = true;
    if (message.partial === "items") return handOut.add(message.chunk);
    profile = message.profile;
    keys.from({ profile: message.profile });
  };
  const job = { kind: "stream" as const, id: pool.jobId(), source: taken.source, chunkItems: STREAM_CHUNK_ITEMS, pieces: workers - 1 };
  let reply: StreamReply;
  try {
    reply = (await pool.run(0, job, [], (partial) => told(partial as StreamPartial))) as StreamReply;
  } catch (error) {
    handOut.bodyIn(null);
    if (heard) throw new Error(`The vault could not be read: ${reasonOf(error)}`, { cause: error });
    console.warn("Sync worker unavailable, reading the vault on this thread", reasonOf(error));
    return null;
  }
  handOut.bodyIn(reply.ok ? new Uint8Array(reply.body) : null);
  if (!reply.ok) {
    if (reply.readFailed) throw await taken.failed(reply.message);
    if (reply.unreadable) throw unreadableReply(reply);
    throw new Error(`The vault could not be read: ${reply.message}`);
  }
  for (const [list, id] of reply.skipped) warnSkippedRecord(list, id);
  return { reply, profile };
}

/**
 * The chunks handed out to the decrypting workers (1 to `workers` - 1) once
 * the keys are made. While the body comes, every worker holds no more than a
 * few, and the chunks they cannot take yet wait here: a chunk handed to a busy
 * worker could not go to the one that is free first. Once the body is in,
 * every worker takes what is waiting, the least busy first.
 */
class HandOut {
  private readonly inHand: number[];
  private readonly waiting: Array<{ chunk: StreamChunk; settle: (part: Promise<DecryptedCipher[]>) => void }> = [];
  private readonly parts: Promise<DecryptedCipher[]>[] = [];
  private made: { keys: UnlockedKeys; raw: RawUnlockedKeys } | null = null;
  private limit = IN_HAND_WHILE_COMING;
  // The whole answer's bytes, where a chunk lost with a worker that stopped is found again.
  private readonly whole = later<Uint8Array | null>();

  constructor(
    private readonly workers: number,
    private readonly keys: KeysOnce,
  ) {
    this.inHand = new Array<number>(workers).fill(0);
    keys.made.then(
      (ready) => {
        this.made = { keys: ready, raw: rawUnlockedKeys(ready) };
        this.flush();
      },
      () => {},
    );
  }

  /** A chunk to decrypt, in the items' order. */
  add(chunk: StreamChunk): void {
    const part = new Promise<DecryptedCipher[]>((settle) => this.waiting.push({ chunk, settle }));
    // Keys that could not be made fail every chunk.
    const decrypted = this.keys.made.then(() => part);
    decrypted.catch(() => {});
    this.parts.push(decrypted);
    this.flush();
  }

  /** The body is in (null: it never will be): every chunk may go out now. */
  bodyIn(body: Uint8Array | null): void {
    this.limit = Infinity;
    this.whole.settle(body);
    this.flush();
  }

  /** Every chunk's items in order, the `last` chunks added first. */
  async allItems(last: StreamChunk[]): Promise<DecryptedCipher[]> {
    for (const chunk of last) this.add(chunk);
    return (await Promise.all(this.parts)).flat();
  }

  private flush(): void {
    if (!this.made) return;
    const { keys, raw } = this.made;
    while (this.waiting.length > 0) {
      let worker = 1;
      for (let other = 2; other < this.workers; other++) if (this.inHand[other] < this.inHand[worker]) worker = other;
      if (this.inHand[worker] >= this.limit) return;
      const { chunk, settle } = this.waiting.shift()!;
      this.inHand[worker]++;
      const part = decryptChunk(worker, chunk.bytes, raw, keys, () => this.lostItems(chunk));
      const done = () => {
        this.inHand[worker]--;
        this.flush();
      };
      part.then(done, done);
      settle(part);
    }
  }

  private async lostItems(chunk: StreamChunk): Promise<ServerCipher[]> {
    const body = await this.whole.promise;
    const list = body && findItemList(body);
    if (!body || !list) throw new Error("The vault could not be read: a worker stopped");
    return chunkItems(itemRange(body, list, chunk.from, chunk.to).buffer as ArrayBuffer);
  }
}

/** The items of an answer in another form, which the reader split anew as a whole read splits them. */
async function decryptAfresh(chunks: StreamChunk[], body: Uint8Array, workers: number, keys: UnlockedKeys): Promise<DecryptedCipher[]> {
  let again: ArrayBuffer[] | null = null;
  const raw = rawUnlockedKeys(keys);
  const lost = (index: number) => chunkItems((again ??= splitSyncBody(body, [], workers - 1, () => {}).chunks)[index]);
  const decrypted = chunks.map((chunk, index) => decryptChunk(1 + (index % (workers - 1)), chunk.bytes, raw, keys, () => lost(index)));
  return (await Promise.all(decrypted)).flat();
}
