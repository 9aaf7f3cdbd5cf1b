// The native figures the benchmarks print beside their own, measured in the
// same run on the same machine, so that a ratio can be read again later:
// Python's hashlib for SHA-1, openssl for encrypting and authenticating a
// file, keepassxc-cli for an import, a C client over OpenSSL for a log-in,
// argon2-cffi for Argon2id. A missing tool gives null and the bench says so
// instead of failing.
import { execFileSync, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

/** Milliseconds, or null when the tool is not there. */
export type Reference = number | null;

function has(tool: string): boolean {
  return spawnSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" }).status === 0;
}

/** `work` in a fresh temporary folder, removed afterwards. */
function inTempDir<T>(work: (path: (name: string) => string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), "quillock-bench-"));
  try {
    return work((name) => join(dir, name));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Python: `work` (the body of a loop over the texts, given `texts` and `ranges`) timed, the best of three rounds. */
function pythonBestOfThreeMs(texts: readonly string[], ranges: Record<string, Record<string, number>>, work: string[]): Reference {
  if (!has("python3")) return null;
  return inTempDir((path) => {
    const file = path("texts.json");
    writeFileSync(file, JSON.stringify({ texts, ranges }));
    const script = [
      "import hashlib, json, sys, time",
      "given = json.load(open(sys.argv[1], encoding='utf-8'))",
      "texts, ranges = given['texts'], given['ranges']",
      "best = None",
      "for _ in range(3):",
      "    start = time.perf_counter()",
      ...work.map((line) => "    " + line),
      "    took = time.perf_counter() - start",
      "    best = took if best is None else min(best, took)",
      "print(best * 1000)",
    ].join("\n");
    return Number(execFileSync("python3", ["-c", script, file], { encoding: "utf8" }).trim());
  });
}

/** Python hashlib: SHA-1 hex digests of the texts, each encoded as UTF-8 within the time as ours is; the best of three rounds. */
export function hashlibSha1Ms(texts: readonly string[]): Reference {
  return pythonBestOfThreeMs(texts, {}, ["digests = [hashlib.sha1(t.encode()).hexdigest() for t in texts]"]);
}

/**
 * Python hashlib: the exposure check's own work on the candidates' passwords
 * (duplicates included), with the range service's answers at hand: each
 * distinct password hashed, grouped by its five-digit prefix, and its suffix
 * looked up in that prefix's range; the best of three rounds.
 */
export function hashlibExposureMs(passwords: readonly string[], ranges: Record<string, Record<string, number>>): Reference {
  return pythonBestOfThreeMs(passwords, ranges, [
    "digests = {}",
    "for t in texts:",
    "    if t not in digests: digests[t] = hashlib.sha1(t.encode()).hexdigest()",
    "by_prefix = {}",
    "for t, d in digests.items(): by_prefix.setdefault(d[:5], []).append(t)",
    "counts = {}",
    "for prefix, group in by_prefix.items():",
    "    found = ranges.get(prefix, {})",
    "    for t in group:",
    "        n = found.get(digests[t][5:].upper(), 0)",
    "        if n: counts[t] = n",
  ]);
}

/**
 * openssl: AES-256-CBC of a random file of `bytes` bytes, then HMAC-SHA256 of
 * the ciphertext, as two commands from files on disk (the encrypted-file form).
 */
export function opensslEncryptAndMacMs(bytes: number): Reference {
  if (!has("openssl")) return null;
  return inTempDir((path) => {
    const plain = path("plain.bin");
    const cipher = path("cipher.bin");
    writeFileSync(plain, randomBytes(bytes));
    const key = randomBytes(32).toString("hex");
    const iv = randomBytes(16).toString("hex");
    const macKey = randomBytes(32).toString("hex");
    const start = performance.now();
    execFileSync("openssl", ["enc", "-aes-256-cbc", "-K", key, "-iv", iv, "-in", plain, "-out", cipher]);
    execFileSync("openssl", ["dgst", "-sha256", "-mac", "HMAC", "-macopt", `hexkey:${macKey}`, cipher], { stdio: "ignore" });
    return performance.now() - start;
  });
}

/**
 * keepassxc-cli: `import` of KeePass XML into a new database (a key file, no
 * password, a key derivation of 100 ms, the least it takes).
 */
export function keepassxcImportXmlMs(xml: string): Reference {
  if (!has("keepassxc-cli")) return null;
  return inTempDir((path) => {
    const file = path("items.xml");
    writeFileSync(file, xml);
    const args = ["import", "--set-key-file", path("key"), "-q", "-t", "100", file, path("items.kdbx")];
    const start = performance.now();
    execFileSync("keepassxc-cli", args, { stdio: ["ignore", "ignore", "inherit"] });
    return performance.now() - start;
  });
}

/**
 * bench/nativeLogin.c, built with the system's compiler against OpenSSL:
 * PBKDF2-SHA256 of `password` salted with `salt`, then the check and
 * decryption of every type 2 text under the 64-byte `key`, on one thread; the
 * best of three rounds.
 */
export function nativeLoginMs(
  texts: readonly string[],
  key: Uint8Array,
  password: string,
  salt: string,
  iterations: number,
): { kdf: number; decrypt: number } | null {
  if (!has("cc")) return null;
  return inTempDir((path) => {
    const source = join(dirname(fileURLToPath(import.meta.url)), "nativeLogin.c");
    execFileSync("cc", ["-O2", "-o", path("nativeLogin"), source, "-lcrypto"], { stdio: ["ignore", "ignore", "inherit"] });
    writeFileSync(path("texts"), texts.join("\n") + "\n");
    const args = [path("texts"), Buffer.from(key).toString("hex"), password, salt, String(iterations), "3"];
    const [kdf, decrypt, opened] = execFileSync(path("nativeLogin"), args, { encoding: "utf8" }).trim().split(" ").map(Number);
    if (opened !== texts.length) throw new Error(`the native reference opened ${opened} of ${texts.length} texts`);
    return { kdf, decrypt };
  });
}

/**
 * argon2-cffi (the C reference implementation) from the virtual environment
 * `scripts/setup --bench` makes: the wall times of `runs` raw Argon2id hashes
 * of the parameters, 32 bytes each.
 */
export function argon2CffiMs(
  runs: number,
  params: { password: string; saltByte: number; iterations: number; memoryKiB: number; lanes: number },
): number[] | null {
  const python = join(dirname(fileURLToPath(import.meta.url)), "../../build/bench-venv/bin/python");
  if (!existsSync(python)) return null;
  const script = [
    "import json, sys, time",
    "from argon2.low_level import hash_secret_raw, Type",
    "p = json.loads(sys.argv[1])",
    "times = []",
    `for _ in range(${runs}):`,
    "    start = time.perf_counter()",
    "    hash_secret_raw(p['password'].encode(), bytes([p['saltByte']]) * 32, time_cost=p['iterations'],",
    "                    memory_cost=p['memoryKiB'], parallelism=p['lanes'], hash_len=32, type=Type.ID)",
    "    times.append((time.perf_counter() - start) * 1000)",
    "print(json.dumps(times))",
  ].join("\n");
  return JSON.parse(execFileSync(python, ["-c", script, JSON.stringify(params)], { encoding: "utf8" })) as number[];
}

/** "1,234.5 ms (native 12.3 ms, 100×)", or the figure with the missing tool named. */
export function besideReference(ms: number, reference: Reference, name: string): string {
  const own = `${fmtMs(ms)} ms`;
  if (reference === null) return `${own} (${name} not found: no reference)`;
  return `${own} (${name} ${fmtMs(reference)} ms, ${(ms / reference).toFixed(1)}×)`;
}

function fmtMs(ms: number): string {
  return ms.toLocaleString("en-US", { maximumFractionDigits: 1, minimumFractionDigits: 1 });
}
