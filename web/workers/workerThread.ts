// One worker thread as the page's roads see it, whatever runs it: the page's
// module workers here, Node's worker threads in the tests and benchmarks
// (`node.ts`). A worker that cannot start, or stops, is a `WorkerFailure`; a
// road that has a way to do its work on its own thread takes it then.
import { reasonOf } from "../bytes";

/** A running worker: `transfer` lists the buffers that move to it with the message. */
export interface WorkerPort<In> {
  post(message: In, transfer?: Transferable[]): void;
  terminate(): void;
}

export interface WorkerEvents<Out> {
  message(message: Out): void;
  /** The worker stopped (its script failed to load or threw, a message could not be read); it says nothing more. */
  fail(reason: string): void;
}

/** Starts one worker; throws a `WorkerFailure` when none can start. */
export type StartWorker<In, Out> = (events: WorkerEvents<Out>) => WorkerPort<In>;

export class WorkerFailure extends Error {}

/** The platform has no workers at all (Node, a test): the work runs here, and that is no news. */
class NoWorkers extends WorkerFailure {
  constructor() {
    super("no worker can run here");
  }
}

export interface StartOptions {
  /**
   * The worker's first message says it runs: posts wait for it, since a
   * message hands its buffers over and a worker that never started would take
   * them with it. That first message is not passed on.
   */
  ready?: (message: unknown) => boolean;
}

/** Holds posts back until the worker's ready message, where `ready` is given. */
export function gatedPort<In>(
  send: (message: In, transfer: Transferable[]) => void,
  terminate: () => void,
  options: StartOptions,
): { port: WorkerPort<In>; opened(message: unknown): boolean } {
  let open = options.ready === undefined;
  const queued: Array<[In, Transferable[]]> = [];
  return {
    port: {
      post(message, transfer = []) {
        if (open) send(message, transfer);
        else queued.push([message, transfer]);
      },
      terminate,
    },
    // True when `message` was the ready message (and so not the worker's answer).
    opened(message) {
      if (open || !options.ready!(message)) return false;
      open = true;
      for (const [held, transfer] of queued.splice(0)) send(held, transfer);
      return true;
    },
  };
}

/**
 * The page's module worker made by `create` (which must name the script as
 * `new Worker(new URL("./x.worker.ts", import.meta.url), { type: "module" })`
 * for the bundler to find it); null where the platform has no workers.
 */
export function webWorker<In, Out>(create: () => Worker, options: StartOptions = {}): StartWorker<In, Out> | null {
  if (typeof globalThis.Worker !== "function") return null;
  return (events) => {
    let worker: Worker;
    try {
      worker = create();
    } catch (error) {
      throw new WorkerFailure(reasonOf(error));
    }
    const gate = gatedPort<In>(
      (message, transfer) => worker.postMessage(message, transfer),
      () => worker.terminate(),
      options,
    );
    worker.onmessage = (event: MessageEvent<Out>) => {
      if (!gate.opened(event.data)) events.message(event.data);
    };
    worker.onerror = (event: ErrorEvent) => {
      // Ours to report, not the page's uncaught error.
      event.preventDefault?.();
      events.fail(event.message || "the worker script failed to load");
    };
    worker.onmessageerror = () => events.fail("a message could not be read");
    return gate.port;
  };
}

/** A worker that answers once: `post` feeds it, `answer` is its first message, after which it ends. */
export interface WorkerSession<In, Out> {
  post(message: In, transfer?: Transferable[]): void;
  answer: Promise<Out>;
  /** Ends the worker without waiting for its answer. */
  stop(): void;
}

/** Starts a session; throws a `WorkerFailure` when no worker can start (`start` null: none here). */
export function startSession<In, Out>(start: StartWorker<In, Out> | null): WorkerSession<In, Out> {
  if (!start) throw new NoWorkers();
  let settle: { resolve(out: Out): void; reject(error: Error): void };
  const answer = new Promise<Out>((resolve, reject) => (settle = { resolve, reject }));
  // Settled by whoever waits for it; a failure before then is not left unhandled.
  answer.catch(() => {});
  const port = start({
    message(message) {
      port.terminate();
      settle.resolve(message);
    },
    fail(reason) {
      port.terminate();
      settle.reject(new WorkerFailure(reason));
    },
  });
  const post = (message: In, transfer: Transferable[] = []) => {
    try {
      port.post(message, transfer);
    } catch (error) {
      port.terminate();
      settle.reject(new WorkerFailure(reasonOf(error)));
    }
  };
  return { post, answer, stop: () => port.terminate() };
}

/** One job in a worker of its own; rejects with a `WorkerFailure` when the worker cannot start or answer. */
export function runInWorker<In, Out>(start: StartWorker<In, Out> | null, job: In, transfer: Transferable[] = []): Promise<Out> {
  let session: WorkerSession<In, Out>;
  try {
    session = startSession(start);
  } catch (error) {
    return Promise.reject(error);
  }
  session.post(job, transfer);
  return session.answer;
}

/**
 * `inWorker`, or `here` on this thread when the worker cannot start or
 * answer (a page that freezes a while beats work that cannot run). Any other
 * failure is the work's own and reaches the caller.
 */
export async function offThread<T>(what: string, inWorker: () => Promise<T>, here: () => Promise<T>): Promise<T> {
  try {
    return await inWorker();
  } catch (error) {
    if (!(error instanceof WorkerFailure)) throw error;
    if (!(error instanceof NoWorkers)) console.warn(`${what} worker unavailable, running on this thread`, error.message);
    return here();
  }
}
