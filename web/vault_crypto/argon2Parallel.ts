// Argon2id's fill on worker threads: the lanes split among several over one
// shared memory where the platform hands workers one, else all on one worker
// (still our fill, faster than hash-wasm's). Where the platform has no
// workers, or they fail, it answers null and the caller derives with
// hash-wasm as before; the hash is the same on every road.
//
// The web view shares memory with workers only because the host turns the
// engine's SharedArrayBuffer on for its web processes: its custom-scheme page
// is never cross-origin isolated. Without it a shared WebAssembly.Memory
// cannot be posted, and copying each slice's segments between workers costs
// more than they gain.
import { reasonOf } from "../bytes";
import { IdleEnd, type StartWorker, webWorker, type WorkerPort } from "../workers";
import { finalTag, firstBlocks, type FromLaneWorker, type LaneJob, laneShape, sharedBlocks, type ToLaneWorker } from "./argon2Lanes";
import type { Argon2idParams } from "./argon2idCompute";

type LaneWorker = WorkerPort<ToLaneWorker>;

/** Lane workers and the compiled fill, in the page or in Node. */
export interface LanePlatform {
  parallelism: number;
  loadModule(): Promise<WebAssembly.Module>;
  /** The fill over a shared memory; tried first, and dropped once a worker cannot be handed the memory. */
  loadSharedModule?(): Promise<WebAssembly.Module>;
  start: StartWorker<ToLaneWorker, FromLaneWorker>;
}

class LaneFailure extends Error {}

/**
 * The lane workers: all of a derivation's threads run at once, since each
 * waits for the others at every slice. They outlive a derivation by a while (a
 * login's unlock often follows soon), then end, for they hold no memory idle.
 */
class LaneCrew {
  private workers: LaneWorker[] = [];
  private run: {
    replies: Map<number, Uint8Array[]>;
    threads: number;
    done(lastBlocks: Uint8Array[]): void;
    fail(error: Error): void;
  } | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  private readonly idle = new IdleEnd(() => this.stop());
  /** Set once a worker failed before any had ever answered: workers cannot start here. */
  unusable = false;
  private answered = false;

  constructor(private readonly platform: LanePlatform) {}

  warm(threads: number): void {
    this.ensure(threads);
    this.idle.schedule();
  }

  /** One job per thread, one derivation at a time: every lane's last block; rejects when a worker fails. */
  runJobs(jobs: LaneJob[]): Promise<Uint8Array[]> {
    const next = this.queue.then(() =>
      new Promise<Uint8Array[]>((done, fail) => {
        if (this.unusable) return fail(new LaneFailure("lane workers cannot start here"));
        this.idle.hold();
        this.ensure(jobs.length);
        this.run = { replies: new Map(), threads: jobs.length, done, fail };
        try {
          jobs.forEach((job, thread) => this.workers[thread].post({ kind: "job", job }, []));
        } catch (error) {
          // The threads that took their jobs would wait for the one that did not.
          this.stop();
          fail(error);
        }
      }).finally(() => {
        this.run = null;
        this.idle.release();
      }),
    );
    this.queue = next.catch(() => {});
    return next;
  }

  stop(): void {
    for (const worker of this.workers) worker.terminate();
    this.workers = [];
  }

  private ensure(threads: number): void {
    try {
      while (this.workers.length < threads) this.workers.push(this.start(this.workers.length));
    } catch (error) {
      this.unusable = true;
      this.stop();
      throw new LaneFailure(reasonOf(error));
    }
  }

  private start(thread: number): LaneWorker {
    // A worker that was stopped may still report (its exit, a last message): only the crew's own count.
    const own = () => this.workers[thread] === worker;
    const worker: LaneWorker = this.platform.start({
      message: (message) => own() && this.received(thread, message),
      fail: (reason) => own() && this.failed(reason),
    });
    return worker;
  }

  private received(thread: number, message: FromLaneWorker): void {
    this.answered = true;
    const run = this.run;
    if (!run) return;
    if (!message.reply.ok) return this.failed(message.reply.message);
    run.replies.set(thread, message.reply.lastBlocks);
    if (run.replies.size === run.threads) run.done([...run.replies.values()].flat());
  }

  private failed(reason: string): void {
    if (!this.answered) this.unusable = true;
    // The other threads would wait for the segments of the one that stopped: they end with it.
    this.stop();
    this.run?.fail(new LaneFailure(reason));
  }
}

let chosen: LanePlatform | null | undefined;
let crew: LaneCrew | null = null;
let fill: Promise<WebAssembly.Module> | null = null;
let sharedFill: Promise<WebAssembly.Module> | null = null;
let sharing = true;

/** Replaces the platform (Node's worker threads, a test double, or none); stops the current workers. */
export function setLanePlatform(platform: LanePlatform | null): void {
  crew?.stop();
  crew = null;
  fill = sharedFill = null;
  sharing = true;
  chosen = platform;
}

function lanePlatform(): LanePlatform | null {
  if (chosen === undefined) chosen = webLanePlatform();
  return chosen;
}

function crewFor(platform: LanePlatform): LaneCrew | null {
  crew ??= new LaneCrew(platform);
  return crew.unusable ? null : crew;
}

/** Threads that share no memory cannot split the lanes: one fills them all. */
function threadsFor(platform: LanePlatform, lanes: number): number {
  return shares(platform) ? Math.min(lanes, platform.parallelism) : 1;
}

function load(platform: LanePlatform, shared: boolean): Promise<WebAssembly.Module> {
  let module = shared ? sharedFill : fill;
  module ??= shared ? platform.loadSharedModule!() : platform.loadModule();
  // A failed load is tried again next time rather than kept.
  module.catch(() => (shared ? (sharedFill = null) : (fill = null)));
  return shared ? (sharedFill = module) : (fill = module);
}

const shares = (platform: LanePlatform) => sharing && platform.loadSharedModule !== undefined;

/** Compiles the fill and starts the workers ahead of a derivation, so their start overlaps other work. */
export function warmLanes(lanes: number): void {
  const platform = lanePlatform();
  if (!platform) return;
  const threads = threadsFor(platform, lanes);
  load(platform, shares(platform)).catch(() => {});
  crewFor(platform)?.warm(threads);
}

/** Argon2id of valid parameters on lane workers, or null when they cannot run here. */
export async function argon2idParallel(params: Argon2idParams): Promise<Uint8Array | null> {
  const platform = lanePlatform();
  const shape = laneShape(params);
  if (!platform || !shape) return null;
  const workers = crewFor(platform);
  if (!workers) return null;
  const first = firstBlocks(params);
  const threads = threadsFor(platform, shape.lanes);
  if (threads > 1) {
    try {
      const module = await load(platform, true);
      const shared = sharedBlocks(module, shape, threads, first);
      const jobs = Array.from({ length: threads }, (_, thread) => ({ module, shape, first: new Uint8Array(0), thread, threads, shared }));
      return finalTag(await workers.runJobs(jobs));
    } catch (error) {
      if ((error as { name?: unknown } | null)?.name !== "DataCloneError") return unavailable(error);
      // Workers cannot be handed the memory here: one worker fills every lane from now on.
      sharing = false;
    }
  }
  try {
    const module = await load(platform, false);
    return finalTag(await workers.runJobs([{ module, shape, first, thread: 0, threads: 1 }]));
  } catch (error) {
    return unavailable(error);
  }
}

function unavailable(error: unknown): null {
  console.warn("Argon2id lanes unavailable, deriving on one thread", reasonOf(error));
  return null;
}

/** The page's module workers. */
function webLanePlatform(): LanePlatform | null {
  const start = webWorker<ToLaneWorker, FromLaneWorker>(
    () => new Worker(new URL("./argon2Lanes.worker.ts", import.meta.url), { type: "module" }),
  );
  if (!start) return null;
  return {
    parallelism: globalThis.navigator?.hardwareConcurrency || 2,
    loadModule: () => fetchModule(new URL("./argon2_fill.wasm", import.meta.url)),
    loadSharedModule: () => fetchModule(new URL("./argon2_fill_shared.wasm", import.meta.url)),
    start,
  };
}

async function fetchModule(url: URL): Promise<WebAssembly.Module> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`the Argon2id module did not load (${response.status})`);
  return WebAssembly.compile(await response.arrayBuffer());
}
