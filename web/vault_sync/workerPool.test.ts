import { describe, expect, it, vi } from "vitest";
import { WORKER_IDLE_MS, WorkerFailure } from "../workers";
import { WorkerPool, type WorkerPlatform } from "./workerPool";

interface Job {
  id: number;
  value: number;
}

type Platform = WorkerPlatform<Job, Job>;

const doubled = (job: Job): Job => ({ id: job.id, value: job.value * 2 });

describe("WorkerPool", () => {
  it("answers each job with its own reply when the workers answer out of order", async () => {
    let posted = 0;
    const pool = new WorkerPool<Job, Job>(() => ({
      parallelism: 3,
      start: (events) => ({
        // Later jobs answer sooner.
        post: (job) => setTimeout(() => events.message(doubled(job)), 30 - 5 * posted++),
        terminate() {},
      }),
    }));
    const replies = await pool.hold(() => Promise.all([1, 2, 3].map((value, index) => pool.run(index, { id: pool.jobId(), value }))));
    expect(replies.map((reply) => reply.value)).toEqual([2, 4, 6]);
  });

  it("stops trying workers once one fails before it ever answered", async () => {
    const start = vi.fn<Platform["start"]>((events) => ({
      post: () => queueMicrotask(() => events.fail("refused by policy")),
      terminate() {},
    }));
    const pool = new WorkerPool<Job, Job>(() => ({ parallelism: 3, start }));
    await expect(pool.hold(() => pool.run(0, { id: pool.jobId(), value: 1 }))).rejects.toThrow(new WorkerFailure("refused by policy"));
    const started = start.mock.calls.length;
    await expect(pool.hold(() => pool.run(1, { id: pool.jobId(), value: 1 }))).rejects.toThrow(WorkerFailure);
    expect(start.mock.calls.length).toBe(started);
  });

  it("ends its workers once idle, keeps them for a job that comes sooner, and starts anew after", async () => {
    vi.useFakeTimers();
    try {
      const terminated = vi.fn();
      const start = vi.fn<Platform["start"]>((events) => ({
        post: (job) => queueMicrotask(() => events.message(doubled(job))),
        terminate: terminated,
      }));
      const pool = new WorkerPool<Job, Job>(() => ({ parallelism: 3, start }));
      const runAll = () => pool.hold(() => Promise.all([0, 1, 2].map((index) => pool.run(index, { id: pool.jobId(), value: index }))));
      await runAll();
      expect(start).toHaveBeenCalledTimes(3);
      vi.advanceTimersByTime(WORKER_IDLE_MS - 1);
      await runAll();
      vi.advanceTimersByTime(WORKER_IDLE_MS - 1);
      expect([start.mock.calls.length, terminated.mock.calls.length]).toEqual([3, 0]);
      vi.advanceTimersByTime(1);
      expect(terminated).toHaveBeenCalledTimes(3);
      expect((await runAll()).map((reply) => reply.value)).toEqual([0, 2, 4]);
      expect(start).toHaveBeenCalledTimes(6);
    } finally {
      vi.useRealTimers();
    }
  });

  it("ends idle workers early when told, not while a job holds them, and waits the full time after the next job", async () => {
    vi.useFakeTimers();
    try {
      const terminated = vi.fn();
      let answer = () => {};
      const start = vi.fn<Platform["start"]>((events) => ({
        post: (job) => {
          answer = () => events.message(doubled(job));
        },
        terminate: terminated,
      }));
      const pool = new WorkerPool<Job, Job>(() => ({ parallelism: 1, start }));
      const job = pool.hold(() => pool.run(0, { id: pool.jobId(), value: 2 }));
      pool.endIdleAfter(100);
      vi.advanceTimersByTime(200);
      expect(terminated).not.toHaveBeenCalled();
      answer();
      expect((await job).value).toBe(4);
      pool.endIdleAfter(100);
      vi.advanceTimersByTime(99);
      expect(terminated).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(terminated).toHaveBeenCalledTimes(1);
      const next = pool.hold(() => pool.run(0, { id: pool.jobId(), value: 3 }));
      answer();
      expect((await next).value).toBe(6);
      expect(start).toHaveBeenCalledTimes(2);
      vi.advanceTimersByTime(WORKER_IDLE_MS - 1);
      expect(terminated).toHaveBeenCalledTimes(1);
      vi.advanceTimersByTime(1);
      expect(terminated).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
