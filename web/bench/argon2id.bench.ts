// Argon2id as a login derives it (64 MiB, 3 passes, 4 lanes, 32 bytes),
// beside the native reference, argon2-cffi with 4 lanes (installed with pip
// into a temporary venv; skipped with a note where pip cannot fetch it):
//  - in Node: the single-thread road (hash-wasm), the same fill as the lane
//    workers' on one thread, and the lanes on worker threads over one shared memory;
//  - in the real window (a login through the screens, then unlocks from the
//    lock screen with the workers warm), as the page's own timeline records it
//    (the web view shares no memory with workers: one worker fills every lane).
// Printed with the machine's load; the ratio to argon2-cffi of the same run is the figure to read.
// Needs a build (scripts/build). Run: npx tsx bench/argon2id.bench.ts [runs]   (default 3)
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { Key, type WebDriver } from "selenium-webdriver";
import { enterCredentials, fill, openApp, press, registerFromNode, startTestServer, waitForHeading, waitForShell } from "../e2e/road";
import { startHarness, startSecretService } from "../e2e/harness";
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

/** argon2-cffi's best of RUNS in ms, or why there is none. */
function nativeReference(): number | string {
  const venv = mkdtempSync(join(tmpdir(), "argon2-cffi-"));
  try {
    execFileSync("python3", ["-m", "venv", venv], { stdio: "ignore" });
    execFileSync(join(venv, "bin/pip"), ["install", "--quiet", "argon2-cffi"], { stdio: "ignore", timeout: 120_000 });
    const script = join(venv, "time.py");
    writeFileSync(
      script,
      `import time
from argon2.low_level import hash_secret_raw, Type
times = []
for _ in range(${RUNS}):
    start = time.perf_counter()
    hash_secret_raw(b"benchmark password", bytes([7]) * 32, time_cost=3, memory_cost=65536, parallelism=4, hash_len=32, type=Type.ID)
    times.append((time.perf_counter() - start) * 1000)
print(min(times))
`,
    );
    return Number(execFileSync(join(venv, "bin/python"), [script], { encoding: "utf8" }).trim());
  } catch (error) {
    return `argon2-cffi could not be installed with pip (${error instanceof Error ? error.message.split("\n")[0] : error})`;
  } finally {
    rmSync(venv, { recursive: true, force: true });
  }
}

/** The window's derivations: one login, then RUNS unlocks from the lock screen. */
async function inWindow(): Promise<{ road: string; times: number[] }> {
  const email = "argon2@example.test";
  const server = await startTestServer();
  server.control.setSettings({ rateLimit: false });
  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  let driver: WebDriver | undefined;
  try {
    await registerFromNode(server.url, { email, name: "", password: PASSWORD, hint: "", kdf: KDF });
    driver = await openApp(harness, server.url);
    await enterCredentials(driver, email, PASSWORD);
    await waitForShell(driver);
    for (let i = 0; i < RUNS; i++) {
      await press(driver, "Account");
      await press(driver, "Lock now");
      await waitForHeading(driver, "Your vault is locked");
      await fill(driver, "Master password", PASSWORD + Key.ENTER);
      await waitForShell(driver);
    }
    const entries = await driver.executeScript<{ name: string; duration: number }[]>(
      `return performance.getEntriesByType("measure").filter((e) => e.name.startsWith("argon2id")).map((e) => ({ name: e.name, duration: e.duration }))`,
    );
    const roads = new Set(entries.map((entry) => entry.name));
    return { road: [...roads].join(" + ") || "none recorded", times: entries.map((entry) => entry.duration) };
  } finally {
    await driver?.quit().catch(() => {});
    await harness.stop();
    await secrets.stop();
    await server.close();
  }
}

async function main(): Promise<void> {
  buildWasmModules();
  const module = new WebAssembly.Module(readFileSync(ARGON2_FILL_WASM));
  setLanePlatform(nodeLanePlatform());
  console.log(`Argon2id m=64 MiB t=3 p=4, 32 bytes; best of ${RUNS}; ${load()}`);
  const native = nativeReference();
  const nativeText = typeof native === "number" ? ms(native) : native;
  console.log(`argon2-cffi (native, 4 lanes):              ${nativeText}`);
  const ratio = (value: number) => (typeof native === "number" ? `  ${(value / native).toFixed(1)}× argon2-cffi` : "");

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
    console.log(`${(name + ":").padEnd(43)} ${ms(best(times))}${ratio(best(times))}  (CPU ${ms(cpu)})`);

  const window = await inWindow();
  const [login, ...unlocks] = window.times;
  console.log(`window (${window.road}), login:`.padEnd(44) + (login === undefined ? "-" : ms(login) + ratio(login)));
  if (unlocks.length > 0) console.log(`window, unlock with warm workers:`.padEnd(44) + ms(best(unlocks)) + ratio(best(unlocks)));
  console.log(`(${LANES_MEASURE} / ${ONE_THREAD_MEASURE}: the page's two roads; ${load()})`);
}

await main();
