import { readFileSync } from "node:fs";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { argon2idHash } from "./argon2id";
import { argon2idHere, argon2idRefusal, type FromLaneWorker } from "./argon2Lanes";
import { argon2idParallel, type LanePlatform, setLanePlatform } from "./argon2Parallel";
import { type Argon2idParams, computeArgon2id } from "./argon2idCompute";
import { toHex } from "../bytes";
import { DEFAULT_ARGON2_CONFIG, DEFAULT_KDF_CONFIG, prepareKeyDerivation } from "./index";
import { nodeLanePlatform } from "./nodeArgon2Lanes";

const bytes = (length: number, seed: number) => new Uint8Array(length).map((_, i) => (seed * 31 + i * 7) & 0xff);

/** hash-wasm's answer: the single-thread road, which the lanes must match bit for bit. Kept per set, as several tests ask. */
const references = new Map<string, Promise<string>>();
const reference = (params: Argon2idParams) => {
  const key = JSON.stringify([[...params.password], [...params.salt], params.iterations, params.memoryKiB, params.parallelism]);
  if (!references.has(key)) references.set(key, computeArgon2id(params).then(toHex));
  return references.get(key)!;
};

const params = (iterations: number, memoryKiB: number, parallelism: number, password = bytes(12, 1)): Argon2idParams => ({
  password,
  salt: bytes(32, 2),
  iterations,
  memoryKiB,
  parallelism,
});

// Passes, memory in KiB, lanes: one to sixteen lanes, the least memory a lane
// count allows, memory that does not divide into whole segments, and a
// login's 64 MiB.
const CASES: [number, number, number][] = [
  [1, 8, 1],
  [3, 64, 1],
  [2, 24, 3],
  [3, 1031, 3],
  [1, 32, 4],
  [4, 4099, 4],
  [2, 128, 16],
  [1, 333, 16],
  [2, 1000, 5],
  [3, 65536, 4],
];

let module: WebAssembly.Module;
beforeAll(() => {
  module = new WebAssembly.Module(readFileSync(new URL("./argon2_fill.wasm", import.meta.url)));
});

describe("the lane fill on one thread", () => {
  it.each(CASES)(
    "matches hash-wasm with t=%i, m=%i KiB, p=%i",
    async (t, m, p) => {
      const set = params(t, m, p);
      expect(toHex(await argon2idHere(module, set))).toBe(await reference(set));
    },
    60_000,
  );

  it("gives RFC 9106's Argon2id test vector", async () => {
    const set = { password: new Uint8Array(32).fill(1), salt: new Uint8Array(16).fill(2), iterations: 3, memoryKiB: 32, parallelism: 4 };
    const extras = { secret: new Uint8Array(8).fill(3), associatedData: new Uint8Array(12).fill(4) };
    expect(toHex(await argon2idHere(module, set, extras))).toBe("0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
  });

  it.each([
    ["an empty password", { ...params(1, 64, 1), password: new Uint8Array(0) }],
    ["a short salt", { ...params(1, 64, 1), salt: bytes(7, 2) }],
    ["no passes", params(0, 64, 1)],
    ["a fractional pass count", params(1.5, 64, 1)],
    ["no lanes", params(1, 64, 0)],
    ["fractional memory", params(1, 64.5, 1)],
    ["less memory than 8 KiB a lane", params(1, 31, 4)],
  ])("refuses %s with hash-wasm's own words", async (_, set) => {
    const refusal = argon2idRefusal(set);
    expect(refusal).not.toBeNull();
    await expect(reference(set)).rejects.toThrow(refusal!);
  });
});

describe("the lanes on worker threads", () => {
  afterEach(() => {
    setLanePlatform(null);
    vi.restoreAllMocks();
  });

  it.each([
    ["over one shared memory", true],
    ["on one worker, where workers share no memory", false],
  ])(
    "match hash-wasm for every parameter set with more than one lane, %s",
    async (_, shared) => {
      // One set of workers for the whole table: they stay warm from one derivation to the next.
      setLanePlatform(nodeLanePlatform(4, { shared }));
      for (const [t, m, p] of CASES.filter(([, , lanes]) => lanes > 1)) {
        const set = params(t, m, p);
        expect(toHex((await argon2idParallel(set))!), `t=${t}, m=${m} KiB, p=${p}`).toBe(await reference(set));
      }
    },
    60_000,
  );

  it("fill every lane on one worker for good once a worker cannot be handed shared memory", async () => {
    const node = nodeLanePlatform(4);
    const posted: boolean[] = [];
    setLanePlatform({
      ...node,
      start(events) {
        const worker = node.start(events);
        return {
          post(message, transfer) {
            if (message.kind === "job") posted.push(message.job.shared !== undefined);
            if (message.kind === "job" && message.job.shared) throw new DOMException("The object can not be cloned.", "DataCloneError");
            worker.post(message, transfer);
          },
          terminate: worker.terminate,
        };
      },
    });
    const set = params(2, 1000, 4);
    expect(toHex((await argon2idParallel(set))!)).toBe(await reference(set));
    expect(toHex((await argon2idParallel(set))!)).toBe(await reference(set));
    expect(posted).toEqual([true, false, false]);
  });

  it("shares more lanes than threads out among the threads, and runs derivations that overlap one after another", async () => {
    setLanePlatform(nodeLanePlatform(2));
    const sets = [params(2, 1000, 5), params(1, 333, 16), params(3, 1031, 3)];
    setLanePlatform(nodeLanePlatform(2, { shared: false }));
    const copies = await Promise.all(sets.map((set) => argon2idParallel(set)));
    expect(copies.map((hash) => toHex(hash!))).toEqual(await Promise.all(sets.map(reference)));
    setLanePlatform(nodeLanePlatform(2));
    const hashes = await Promise.all(sets.map((set) => argon2idParallel(set)));
    expect(hashes.map((hash) => toHex(hash!))).toEqual(await Promise.all(sets.map(reference)));
  });

  it.each([
    ["one lane", params(1, 64, 1), true],
    ["four lanes where workers share no memory", params(1, 64, 4), false],
  ])("fill %s on one worker", async (_, set, shared) => {
    const platform = failingPlatform(Infinity, shared);
    setLanePlatform(platform);
    expect(toHex((await argon2idParallel(set))!)).toBe(await reference(set));
    expect(platform.started).toBe(1);
  });

  it("argon2idHash takes the lanes where they run and gives the same hash", async () => {
    setLanePlatform(nodeLanePlatform(4));
    const set = params(2, 4099, 4);
    const measure = vi.spyOn(performance, "measure");
    expect(toHex(await argon2idHash(set))).toBe(await reference(set));
    expect(measure).toHaveBeenCalledWith("argon2id on lane workers", expect.anything());
  });

  /** Node's workers, counting how many start; one stops as soon as it is sent a job after `answered` good derivations. */
  function failingPlatform(answered: number, shared = true): LanePlatform & { started: number } {
    const node = nodeLanePlatform(4, { shared });
    let jobs = 0;
    const platform = {
      ...node,
      started: 0,
      start(events: { message(message: FromLaneWorker): void; fail(reason: string): void }) {
        platform.started++;
        const worker = node.start(events);
        return {
          post: (message: Parameters<typeof worker.post>[0], transfer: Transferable[]) => {
            if (message.kind === "job" && message.job.thread === 1 && jobs++ >= answered) {
              worker.terminate();
              return events.fail("the worker crashed");
            }
            worker.post(message, transfer);
          },
          terminate: worker.terminate,
        };
      },
    };
    return platform;
  }

  it("a worker that stops mid-way ends the others; argon2idHash derives on one thread instead, with a warning", async () => {
    const platform = failingPlatform(1);
    setLanePlatform(platform);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const set = params(2, 1000, 4);
    expect(toHex((await argon2idParallel(set))!)).toBe(await reference(set));
    expect(toHex(await argon2idHash(set))).toBe(await reference(set));
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("Argon2id lanes unavailable"), "the worker crashed");
    // Workers that have run before are tried again: the next derivation starts new ones.
    const startedBefore = platform.started;
    await argon2idHash(set);
    expect(platform.started).toBeGreaterThan(startedBefore);
  });

  it("start ahead for Argon2id settings only, as many as the derivation will use", async () => {
    const platform = failingPlatform(Infinity);
    setLanePlatform(platform);
    prepareKeyDerivation(DEFAULT_KDF_CONFIG);
    expect(platform.started).toBe(0);
    prepareKeyDerivation({ ...DEFAULT_ARGON2_CONFIG, kdfParallelism: 3 });
    expect(platform.started).toBe(3);
    const set = params(1, 64, 3);
    expect(toHex((await argon2idParallel(set))!)).toBe(await reference(set));
    expect(platform.started).toBe(3);
  });

  it("stops offering workers once they fail before ever answering", async () => {
    const platform = failingPlatform(0);
    setLanePlatform(platform);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const set = params(1, 64, 4);
    expect(await argon2idParallel(set)).toBeNull();
    const started = platform.started;
    expect(await argon2idParallel(set)).toBeNull();
    expect(platform.started).toBe(started);
  });
});
