// Argon2id (version 0x13) around the memory fill of argon2_fill.c: H0, each
// lane's first two blocks and the final tag, with the BLAKE2b of
// @noble/hashes, and the fill of the lanes slice by slice.
//
// Lanes depend on each other only at the four slice boundaries of each pass:
// within a slice each lane's segment reads finished segments of the others.
// So where threads may share the blocks' memory, each fills its lanes'
// segments of a slice and waits at a barrier for the others before the next.
// Elsewhere one thread fills every lane (copying segments between threads
// each slice costs more than the threads gain).
import { blake2b } from "@noble/hashes/blake2.js";
import { concatBytes, reasonOf } from "../bytes";
import type { Argon2idParams } from "./argon2idCompute";

const BLOCK = 1024;
const SYNC_POINTS = 4;
const VERSION = 0x13;
const ARGON2ID = 2;
const HASH_LENGTH = 32;
const PAGE = 65536;
/** wasm32 addresses 4 GiB; the blocks and the module's own area must fit. */
const MAX_PAGES = 65536;
/** Scratch blocks the fill uses. */
const SCRATCH_BLOCKS = 5;

/** The shape of the fill: passes, lanes and blocks per lane. */
export interface LaneShape {
  passes: number;
  lanes: number;
  laneLength: number;
}

/** Refuses what hash-wasm refuses, with its words, so either road answers bad parameters alike. */
export function argon2idRefusal(params: Argon2idParams): string | null {
  if (params.password.length < 1) return "Password must be specified";
  if (params.salt.length < 8) return "Salt should be at least 8 bytes long";
  if (!Number.isInteger(params.iterations) || params.iterations < 1) return "Iterations should be a positive number";
  if (!Number.isInteger(params.parallelism) || params.parallelism < 1) return "Parallelism should be a positive number";
  if (!Number.isInteger(params.memoryKiB)) return "Memory size should be specified.";
  if (params.memoryKiB < 8 * params.parallelism) return "Memory size should be at least 8 * parallelism.";
  return null;
}

/** The fill's shape, or null for parameters it does not take (refused ones, or past Argon2's own limits). */
export function laneShape(params: Argon2idParams): LaneShape | null {
  if (argon2idRefusal(params) !== null || params.parallelism > 0xffffff || params.iterations > 0xffffffff) return null;
  const laneLength = Math.floor(params.memoryKiB / (SYNC_POINTS * params.parallelism)) * SYNC_POINTS;
  return { passes: params.iterations, lanes: params.parallelism, laneLength };
}

/** Bytes of the blocks one thread holds. */
function blocksBytes(shape: LaneShape): number {
  return shape.lanes * shape.laneLength * BLOCK;
}

function le32(value: number): Uint8Array {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value, true);
  return bytes;
}

/** H' of RFC 9106: BLAKE2b stretched to `length` bytes. */
function hashPrime(input: Uint8Array, length: number): Uint8Array {
  const first = concatBytes(le32(length), input);
  if (length <= 64) return blake2b(first, { dkLen: length });
  const out = new Uint8Array(length);
  const rounds = Math.ceil(length / 32) - 2;
  let v = blake2b(first);
  out.set(v.subarray(0, 32), 0);
  for (let i = 1; i < rounds; i++) {
    v = blake2b(v);
    out.set(v.subarray(0, 32), i * 32);
  }
  out.set(blake2b(v, { dkLen: length - 32 * rounds }), rounds * 32);
  return out;
}

/** Argon2's optional inputs, which the client leaves empty; the RFC's test vector has them. */
export interface Argon2Extras {
  secret?: Uint8Array;
  associatedData?: Uint8Array;
}

/** Every lane's first two blocks, lane after lane, from H0. */
export function firstBlocks(params: Argon2idParams, extras: Argon2Extras = {}): Uint8Array {
  const secret = extras.secret ?? new Uint8Array(0);
  const associatedData = extras.associatedData ?? new Uint8Array(0);
  const h0 = blake2b(
    concatBytes(
      le32(params.parallelism),
      le32(HASH_LENGTH),
      le32(params.memoryKiB),
      le32(params.iterations),
      le32(VERSION),
      le32(ARGON2ID),
      le32(params.password.length),
      params.password,
      le32(params.salt.length),
      params.salt,
      le32(secret.length),
      secret,
      le32(associatedData.length),
      associatedData,
    ),
  );
  const out = new Uint8Array(params.parallelism * 2 * BLOCK);
  for (let lane = 0; lane < params.parallelism; lane++)
    for (const index of [0, 1]) out.set(hashPrime(concatBytes(h0, le32(index), le32(lane)), BLOCK), (lane * 2 + index) * BLOCK);
  return out;
}

/** The tag: H' of the XOR of every lane's last block (`lastBlocks` holds them in any order). */
export function finalTag(lastBlocks: Uint8Array[]): Uint8Array {
  const sum = new Uint8Array(BLOCK);
  for (const block of lastBlocks) for (let i = 0; i < BLOCK; i++) sum[i] ^= block[i];
  return hashPrime(sum, HASH_LENGTH);
}

interface FillExports {
  argon2_fill_segment(
    memory: number,
    scratch: number,
    passes: number,
    lanes: number,
    laneLength: number,
    pass: number,
    lane: number,
    slice: number,
  ): void;
  __heap_base: WebAssembly.Global;
}

/** One thread's share of a derivation: lanes `thread`, `thread + threads`, … of every slice. */
export interface LaneJob {
  module: WebAssembly.Module;
  shape: LaneShape;
  /** From `firstBlocks`. */
  first: Uint8Array;
  thread: number;
  threads: number;
  /** The blocks all threads fill, where workers may share memory (`module` is then the shared build). */
  shared?: SharedBlocks;
}

/** Each of the thread's lanes' last block, for the tag. */
export type LaneReply = { ok: true; lastBlocks: Uint8Array[] } | { ok: false; message: string };

/** To a lane worker: its job. */
export type ToLaneWorker = { kind: "job"; job: LaneJob };
/** From a lane worker: its reply. */
export type FromLaneWorker = { kind: "done"; reply: LaneReply };

export type PostFromLane = (message: FromLaneWorker, transfer: Transferable[]) => void;

const lanesOf = (job: Pick<LaneJob, "shape" | "threads">, thread: number) => {
  const lanes: number[] = [];
  for (let lane = thread; lane < job.shape.lanes; lane += job.threads) lanes.push(lane);
  return lanes;
};

const heapBaseOf = (module: WebAssembly.Module, shared: boolean) => {
  const memory = new WebAssembly.Memory({ initial: 1, maximum: 1, shared });
  return Number((new WebAssembly.Instance(module, { env: { memory } }).exports as unknown as FillExports).__heap_base.value);
};

/**
 * Where the platform lets workers share memory, all threads fill one copy of
 * the blocks and wait for each other at a barrier after each slice: no
 * segment is copied. This is its layout, in bytes.
 */
export interface SharedBlocks {
  memory: WebAssembly.Memory;
  /** Two words: threads arrived at the barrier, and the barrier's generation. */
  control: number;
  scratch: number;
  blocks: number;
}

/** Shared blocks for `threads` threads of the shared build's module, each lane's first two blocks written. */
export function sharedBlocks(module: WebAssembly.Module, shape: LaneShape, threads: number, first: Uint8Array): SharedBlocks {
  const control = Math.ceil(heapBaseOf(module, true) / 64) * 64;
  const scratch = Math.ceil((control + 64) / BLOCK) * BLOCK;
  const blocks = scratch + threads * SCRATCH_BLOCKS * BLOCK;
  const pages = Math.ceil((blocks + blocksBytes(shape)) / PAGE);
  if (pages > MAX_PAGES) throw new Error("Memory size is too large.");
  const memory = new WebAssembly.Memory({ initial: pages, maximum: pages, shared: true });
  writeFirstBlocks(new Uint8Array(memory.buffer), blocks, shape, first);
  return { memory, control, scratch, blocks };
}

function writeFirstBlocks(bytes: Uint8Array, blocks: number, shape: LaneShape, first: Uint8Array): void {
  for (let lane = 0; lane < shape.lanes; lane++)
    bytes.set(first.subarray(lane * 2 * BLOCK, (lane + 1) * 2 * BLOCK), blocks + lane * shape.laneLength * BLOCK);
}

/** A copy of the blocks of this thread's own. */
function ownBlocks(job: LaneJob): SharedBlocks {
  const scratch = Math.ceil(heapBaseOf(job.module, false) / BLOCK) * BLOCK;
  const blocks = scratch + SCRATCH_BLOCKS * BLOCK;
  const pages = Math.ceil((blocks + blocksBytes(job.shape)) / PAGE);
  if (pages > MAX_PAGES) throw new Error("Memory size is too large.");
  const memory = new WebAssembly.Memory({ initial: pages, maximum: pages });
  writeFirstBlocks(new Uint8Array(memory.buffer), blocks, job.shape, job.first);
  return { memory, control: 0, scratch, blocks };
}

/** Returns once every thread has reached it. */
function barrier(shared: SharedBlocks, threads: number): void {
  const control = new Int32Array(shared.memory.buffer, shared.control, 2);
  const generation = Atomics.load(control, 1);
  if (Atomics.add(control, 0, 1) === threads - 1) {
    Atomics.store(control, 0, 0);
    Atomics.add(control, 1, 1);
    Atomics.notify(control, 1);
    return;
  }
  while (Atomics.load(control, 1) === generation) Atomics.wait(control, 1, generation);
}

/** Fills the job's lanes, meeting the other threads at the barrier after each slice. */
function fillLanes(job: LaneJob): Uint8Array[] {
  const { shape } = job;
  if (job.threads > 1 && !job.shared) throw new Error("threads that share no memory cannot split the lanes");
  const place = job.shared ?? ownBlocks(job);
  const scratch = job.shared ? place.scratch + job.thread * SCRATCH_BLOCKS * BLOCK : place.scratch;
  const fill = (new WebAssembly.Instance(job.module, { env: { memory: place.memory } }).exports as unknown as FillExports)
    .argon2_fill_segment;
  const bytes = new Uint8Array(place.memory.buffer);
  const laneStart = (lane: number) => place.blocks + lane * shape.laneLength * BLOCK;

  const mine = lanesOf(job, job.thread);
  for (let pass = 0; pass < shape.passes; pass++) {
    for (let slice = 0; slice < SYNC_POINTS; slice++) {
      for (const lane of mine) fill(place.blocks, scratch, shape.passes, shape.lanes, shape.laneLength, pass, lane, slice);
      if (pass === shape.passes - 1 && slice === SYNC_POINTS - 1) break;
      if (job.threads > 1) barrier(job.shared!, job.threads);
    }
  }
  return mine.map((lane) => bytes.slice(laneStart(lane + 1) - BLOCK, laneStart(lane + 1)));
}

/**
 * A lane worker's handler of what it is sent, in the page and in Node alike;
 * `post` sends to the thread that runs the derivation.
 */
export function laneWorker(post: PostFromLane): (message: ToLaneWorker) => void {
  return (message) => {
    let reply: LaneReply;
    try {
      reply = { ok: true, lastBlocks: fillLanes(message.job) };
    } catch (error) {
      reply = { ok: false, message: reasonOf(error) };
    }
    post({ kind: "done", reply }, []);
  };
}

/** Argon2id on this thread alone, through the same fill. */
export async function argon2idHere(module: WebAssembly.Module, params: Argon2idParams, extras: Argon2Extras = {}): Promise<Uint8Array> {
  const shape = laneShape(params);
  if (!shape) throw new Error(argon2idRefusal(params) ?? "Argon2id parameters out of range");
  const job = { module, shape, first: firstBlocks(params, extras), thread: 0, threads: 1 };
  return finalTag(fillLanes(job));
}
