// A small pool of workers that stays alive between jobs that follow closely
// and ends once it has been idle a while. It knows nothing of the jobs: each
// has an id its reply repeats, and a reply that carries `partial` tells of
// the job's progress before its own reply. A worker that fails rejects its
// waiting jobs, so their caller can do the work on its own thread; one that
// failed before it ever answered cannot start here (a missing script, a
// refused policy), so later jobs skip workers.
import { reasonOf } from "../bytes";
import { IdleEnd, type StartWorker, WorkerFailure, type WorkerPort } from "../workers";

/** What the pool needs of the platform: how many workers, and how one starts. */
export interface WorkerPlatform<Job, Reply> {
  parallelism: number;
  start: StartWorker<Job, Reply>;
}

interface Identified {
  id: number;
}

/** Whether a worker's message tells of a job's progress, with the job's own reply still to come. */
export function isPartialReply(message: unknown): boolean {
  return typeof message === "object" && message !== null && Boolean((message as { partial?: unknown }).partial);
}

class PooledWorker<Job extends Identified, Reply extends Identified> {
  private readonly waiting = new Map<number, { resolve(reply: Reply): void; reject(error: Error): void; partial?(reply: Reply): void }>();
  private readonly worker: WorkerPort<Job> | null = null;
  failed = false;
  answered = false;

  constructor(platform: WorkerPlatform<Job, Reply>) {
    try {
      this.worker = platform.start({
        message: (reply) => {
          this.answered = true;
          const entry = this.waiting.get(reply.id);
          if (isPartialReply(reply)) return entry?.partial?.(reply);
          this.waiting.delete(reply.id);
          entry?.resolve(reply);
        },
        fail: (message) => this.fail(message),
      });
    } catch (error) {
      this.fail(reasonOf(error));
    }
  }

  run(job: Job, transfer: Transferable[], partial?: (reply: Reply) => void): Promise<Reply> {
    if (this.failed || !this.worker) return Promise.reject(new WorkerFailure("the worker has stopped"));
    const worker = this.worker;
    return new Promise((resolve, reject) => {
      this.waiting.set(job.id, { resolve, reject, partial });
      try {
        worker.post(job, transfer);
      } catch (error) {
        this.waiting.delete(job.id);
        reject(new WorkerFailure(reasonOf(error)));
      }
    });
  }

  fail(message: string): void {
    if (this.failed) return;
    this.failed = true;
    this.worker?.terminate();
    for (const entry of this.waiting.values()) entry.reject(new WorkerFailure(message));
    this.waiting.clear();
  }
}

export class WorkerPool<Job extends Identified, Reply extends Identified> {
  private chosen: WorkerPlatform<Job, Reply> | null | undefined;
  private workers: PooledWorker<Job, Reply>[] = [];
  private nextJobId = 1;
  private readonly idle = new IdleEnd(() => this.stop("the pool was idle"));

  /** `defaultPlatform` is asked once, at the first job, unless a platform was set before. */
  constructor(private readonly defaultPlatform: () => WorkerPlatform<Job, Reply> | null) {}

  /** Replaces the platform (Node's worker threads, a test double, or none); stops the current workers. */
  setPlatform(platform: WorkerPlatform<Job, Reply> | null): void {
    this.stop("the pool was replaced");
    this.chosen = platform;
  }

  platform(): WorkerPlatform<Job, Reply> | null {
    if (this.chosen === undefined) this.chosen = this.defaultPlatform();
    return this.chosen;
  }

  jobId(): number {
    return this.nextJobId++;
  }

  /** Runs `work` with the pool held: it ends its workers only once idle after the last such call. */
  async hold<T>(work: () => Promise<T>): Promise<T> {
    this.idle.hold();
    try {
      return await work();
    } finally {
      this.idle.release();
    }
  }

  /**
   * The job's reply from worker `index`, its partial replies to `partial` as
   * they come; rejects with a `WorkerFailure` when the worker cannot answer.
   */
  async run(index: number, job: Job, transfer: Transferable[] = [], partial?: (reply: Reply) => void): Promise<Reply> {
    const platform = this.platform();
    if (!platform) throw new WorkerFailure("no worker can run here");
    const worker = this.workerAt(platform, index);
    try {
      return await worker.run(job, transfer, partial);
    } catch (error) {
      if (!worker.answered && this.chosen === platform) this.setPlatform(null);
      throw error;
    }
  }

  /** Starts workers 0 to `count` - 1 ahead of their first job, so their start overlaps other work. */
  warm(count: number): void {
    const platform = this.platform();
    if (!platform) return;
    for (let index = 0; index < count; index++) this.workerAt(platform, index);
    this.idle.schedule();
  }

  /** Ends the workers `ms` after now unless a job holds the pool meanwhile; one held then ends as usual. */
  endIdleAfter(ms: number): void {
    this.idle.schedule(ms);
  }

  private stop(reason: string): void {
    for (const worker of this.workers) worker.fail(reason);
    this.workers = [];
  }

  private workerAt(platform: WorkerPlatform<Job, Reply>, index: number): PooledWorker<Job, Reply> {
    let worker = this.workers[index];
    if (!worker || worker.failed) {
      worker = new PooledWorker(platform);
      this.workers[index] = worker;
    }
    return worker;
  }
}
