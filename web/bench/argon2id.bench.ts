// Argon2id as a login derives it (64 MiB, 3 passes, 4 lanes, 32 bytes),
// beside the native reference, argon2-cffi with 4 lanes (which
// `scripts/setup --bench` installs; skipped with a note where it is missing):
//  - in Node: the single-thread road (hash-wasm), the same fill as the lane
//    workers' on one thread, and the lanes on worker threads over one shared memory;
//  - in the real window, log-ins through the screens and unlocks from the lock
//    screen after each (the workers warm), as the page's own timeline records it.
// Printed with the machine's load; the ratio to argon2-cffi of the same run is the figure to read.
// Needs a build (scripts/build). Run: npx tsx bench/argon2id.bench.ts [runs]   (default 3)
import { readFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Key, type WebDriver } from "selenium-webdriver";
import { enterCredentials, fill, openApp, press, registerFromNode, startTestServer, waitForHeading, waitForShell } from "../e2e/windowTest";
import { startHarness, startSecretService } from "../e2e/harness";
import { argon2CffiMs } from "./references";
import { ARGON2_FILL_WASM, buildWasmModules } from "../scripts/wasmModules";
import { argon2idHere } from "../vault_crypto/argon2Lanes";
import { argon2idParallel, setLanePlatform } from "../vault_crypto/argon2Parallel";
import { computeArgon2id } from "../vault_crypto/argon2idCompute";
import { LANES_MEASURE, ONE_THREAD_MEASURE } from "../vault_crypto/argon2id";
import { nodeLanePlatform } from "../vault_crypto/nodeArgon2Lanes";

const RUNS = Number(process.argv[2] ?? 3);
const KDF = { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 } as const;
const PARAMS = {
  password: new TextEncoder().encode("benchmark password"),
  salt: new Uint8Array(32).fill(7),
  iterations: KDF.kdfIterations,
  memoryKiB: KDF.kdfMemory * 1024,
  parallelism: KDF.kdfParallelism,
};
const PASSWORD = "benchmark password";

const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")} on ${cpus().length} cores`;
const ms = (value: number) => `${Math.round(value).toLocaleString("en-US")} ms`;
const best = (values: number[]) => Math.min(...values);

/** Wall times of RUNS runs, and the CPU time (every thread of the process) of the fastest. */
async function timed(run: () => Promise<unknown> | unknown): Promise<{ times: number[]; cpu: number }> {
  const times: number[] = [];
  let cpu = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    const used = process.cpuUsage();
    await run();
    const spent = process.cpuUsage(used);
    times.push(performance.now() - start);
    if (times[i] === best(times)) cpu = (spent.user + spent.system) / 1000;
  }
  return { times, cpu };
}

/** The page's own record of its derivations: the road it took and how long each took. */
async function derivations(driver: WebDriver): Promise<{ name: string; duration: number }[]> {
  return driver.executeScript<{ name: string; duration: number }[]>(
    `return performance.getEntriesByType("measure").filter((e) => e.name.startsWith("argon2id")).map((e) => ({ name: e.name, duration: e.duration }))`,
  );
}

/**
 * The window's derivations, RUNS rounds of a log-in through the screens, then
 * a lock and an unlock from the lock screen (workers warm). Each lock starts
 * a new page, so each page's timeline holds the one derivation it made.
 */
async function inWindow(): Promise<{ ways: Set<string>; logins: number[]; unlocks: number[] }> {
  const email = "argon2@example.test";
  const server = await startTestServer();
  server.control.setSettings({ rateLimit: false });
  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  const ways = new Set<string>();
  const logins: number[] = [];
  const unlocks: number[] = [];
  const record = async (driver: WebDriver, into: number[]) => {
    const entries = await derivations(driver);
    if (entries.length !== 1) throw new Error(`the page recorded ${entries.length} derivations, not one`);
    ways.add(entries[0].name);
    into.push(entries[0].duration);
  };
  try {
    await registerFromNode(server.url, { email, name: "", password: PASSWORD, hint: "", kdf: KDF });
    for (let i = 0; i < RUNS; i++) {
      const driver = await openApp(harness, server.url);
      try {
        await enterCredentials(driver, email, PASSWORD);
        await waitForShell(driver);
        await record(driver, logins);
        await press(driver, "Account");
        await press(driver, "Lock now");
        await waitForHeading(driver, "Your vault is locked");
        await fill(driver, "Master password", PASSWORD + Key.ENTER);
        await waitForShell(driver);
        await record(driver, unlocks);
      } finally {
        await driver.quit().catch(() => {});
      }
    }
    return { ways, logins, unlocks };
  } finally {
    await harness.stop();
    await secrets.stop();
    await server.close();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const minMedian = (values: number[]) => `${ms(best(values))} / ${ms(median(values))}`;

async function main(): Promise<void> {
  buildWasmModules();
  const module = new WebAssembly.Module(readFileSync(ARGON2_FILL_WASM));
  setLanePlatform(nodeLanePlatform());
  console.log(`Argon2id m=64 MiB t=3 p=4, 32 bytes; min / median of ${RUNS}; ${load()}`);
  const reference = () =>
    argon2CffiMs(RUNS, { password: PASSWORD, saltByte: 7, iterations: 3, memoryKiB: 64 * 1024, lanes: KDF.kdfParallelism });
  const native = reference();
  if (native === null) console.log("argon2-cffi not installed (scripts/setup --bench installs it): no reference");
  else console.log(`${"argon2-cffi (native, 4 lanes):".padEnd(43)} ${minMedian(native)}`);
  const ratio = (value: number, against = native) => (against ? `  ${(value / best(against)).toFixed(1)}× argon2-cffi` : "");

  // One warm-up each, so that the figures are the engine's compiled code and warm workers.
  await computeArgon2id(PARAMS);
  await argon2idParallel(PARAMS);
  // CPU time beside wall time: on a loaded machine the threads wait for cores, and the wall time says less.
  const rows: [string, { times: number[]; cpu: number }][] = [
    ["Node, hash-wasm on one thread", await timed(() => computeArgon2id(PARAMS))],
    ["Node, the lane fill on one thread", await timed(() => argon2idHere(module, PARAMS))],
    ["Node, lanes on worker threads", await timed(() => argon2idParallel(PARAMS))],
  ];
  for (const [name, { times, cpu }] of rows)
    console.log(`${(name + ":").padEnd(43)} ${minMedian(times)}${ratio(best(times))}  (CPU ${ms(cpu)})`);

  const window = await inWindow();
  // The reference again right after the window's runs, for the load they met.
  const after = reference();
  if (after) console.log(`${"argon2-cffi, after the window:".padEnd(43)} ${minMedian(after)}`);
  console.log(`${"window, log-in:".padEnd(43)} ${minMedian(window.logins)}${ratio(best(window.logins), after)}`);
  console.log(`${"window, unlock after a lock:".padEnd(43)} ${minMedian(window.unlocks)}${ratio(best(window.unlocks), after)}`);
  console.log(`(the window's road: ${[...window.ways].join(" + ")}; ${LANES_MEASURE} / ${ONE_THREAD_MEASURE}; ${load()})`);
}

await main();
