import { afterEach, describe, expect, it, vi } from "vitest";
import { IdleEnd } from "./idleEnd";
import { offThread, runInWorker, startSession, webWorker, WorkerFailure } from "./workerThread";

type Behaviour = "answers" | "throws on start" | "fails to load" | "unreadable message";

/** Stands in for the page's Worker: doubles each number posted to it, unless told to misbehave. */
function standIn(behaviour: Behaviour, log: string[] = []) {
  return class {
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror: ((event: { message: string; preventDefault(): void }) => void) | null = null;
    onmessageerror: (() => void) | null = null;
    constructor() {
      if (behaviour === "throws on start") throw new Error("workers are blocked");
    }
    postMessage(message: unknown) {
      log.push(`post ${JSON.stringify(message)}`);
      queueMicrotask(() => {
        if (behaviour === "fails to load") this.onerror?.({ message: "the script did not load", preventDefault() {} });
        else if (behaviour === "unreadable message") this.onmessageerror?.();
        else this.onmessage?.({ data: typeof message === "number" ? message * 2 : message });
      });
    }
    terminate() {
      log.push("terminate");
    }
  };
}

const doubling = () => webWorker<number, number>(() => new Worker(new URL("data:,")));

describe("work off the page's thread", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each<[string, Behaviour | null, number, boolean]>([
    ["a worker that answers", "answers", 42, false],
    ["no workers on this platform", null, -1, false],
    ["a worker that cannot start", "throws on start", -1, true],
    ["a worker whose script does not load", "fails to load", -1, true],
    ["a worker whose answer cannot be read", "unreadable message", -1, true],
  ])("%s", async (_case, behaviour, expected, warns) => {
    if (behaviour) vi.stubGlobal("Worker", standIn(behaviour));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const result = await offThread(
      "Doubling",
      () => runInWorker(doubling(), 21),
      async () => -1,
    );
    expect(result).toBe(expected);
    expect(warn).toHaveBeenCalledTimes(warns ? 1 : 0);
    if (warns) expect(warn.mock.calls[0][0]).toBe("Doubling worker unavailable, running on this thread");
  });

  it("passes the work's own failure on, and does not run it again here", async () => {
    vi.stubGlobal("Worker", standIn("answers"));
    const here = vi.fn(async () => 0);
    const failing = () =>
      runInWorker(doubling(), 1).then(() => {
        throw new Error("Iterations should be a positive number");
      });
    await expect(offThread("Doubling", failing, here)).rejects.toThrow("Iterations should be a positive number");
    expect(here).not.toHaveBeenCalled();
  });

  it("a session takes several posts, answers once and ends its worker", async () => {
    const log: string[] = [];
    vi.stubGlobal("Worker", standIn("answers", log));
    const session = startSession(webWorker<string | number, unknown>(() => new Worker(new URL("data:,"))));
    session.post("key");
    expect(await session.answer).toBe("key");
    expect(log).toEqual(['post "key"', "terminate"]);
    expect(() => startSession(null)).toThrow(WorkerFailure);
  });

  it("holds posts until the worker says it runs, and keeps that word to itself", async () => {
    const sent: unknown[] = [];
    let worker!: { onmessage: ((event: { data: unknown }) => void) | null };
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((event: { data: unknown }) => void) | null = null;
        constructor() {
          // eslint-disable-next-line @typescript-eslint/no-this-alias -- the test speaks for the worker it made.
          worker = this;
        }
        postMessage(message: unknown) {
          sent.push(message);
        }
        terminate() {}
      },
    );
    const received: unknown[] = [];
    const start = webWorker<number, unknown>(() => new Worker(new URL("data:,")), { ready: (m) => m === "ready" })!;
    const port = start({ message: (m) => received.push(m), fail: () => {} });
    port.post(1);
    port.post(2);
    expect(sent).toEqual([]);
    worker.onmessage!({ data: "ready" });
    port.post(3);
    worker.onmessage!({ data: "ready" });
    expect(sent).toEqual([1, 2, 3]);
    expect(received).toEqual(["ready"]);
  });
});

describe("IdleEnd", () => {
  it("ends only once idle for its time after the last holder, or after a start with none", () => {
    vi.useFakeTimers();
    try {
      const end = vi.fn();
      const idle = new IdleEnd(end, 1000);
      idle.hold();
      idle.hold();
      idle.release();
      vi.advanceTimersByTime(5000);
      expect(end).not.toHaveBeenCalled();
      idle.release();
      vi.advanceTimersByTime(999);
      idle.hold();
      vi.advanceTimersByTime(5000);
      idle.release();
      vi.advanceTimersByTime(999);
      expect(end).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(end).toHaveBeenCalledTimes(1);
      idle.schedule();
      vi.advanceTimersByTime(1000);
      expect(end).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
