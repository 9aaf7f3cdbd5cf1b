// Builds the wasm modules of vault_crypto/ from their C sources with clang
// and wasm-ld (scripts/setup installs both) whenever a source or this script
// is newer, so a module never drifts from the code beside it: the Argon2id
// memory fill (argon2_fill.wasm, and the same over a shared memory) and the
// sync workers' text opener (text_open.wasm). The front-end's build, the unit
// tests and the benchmarks call it before they load a module.
import { execFileSync } from "node:child_process";
import { existsSync, rmSync, statSync } from "node:fs";
import { fileURLToPath } from "node:url";

const ARGON2_FILL_SOURCE = fileURLToPath(new URL("../vault_crypto/argon2_fill.c", import.meta.url));
export const ARGON2_FILL_WASM = fileURLToPath(new URL("../vault_crypto/argon2_fill.wasm", import.meta.url));
/** The same over a shared memory, for platforms whose workers may share one. */
const ARGON2_FILL_SHARED_WASM = fileURLToPath(new URL("../vault_crypto/argon2_fill_shared.wasm", import.meta.url));
const TEXT_OPEN_SOURCE = fileURLToPath(new URL("../vault_crypto/text_open.c", import.meta.url));
export const TEXT_OPEN_WASM = fileURLToPath(new URL("../vault_crypto/text_open.wasm", import.meta.url));

// Freestanding wasm32 with SIMD, without libc, over a memory the caller hands it.
// The code uses no stack memory, so threads over one shared memory may share the stack pointer's start.
const COMPILE = ["--target=wasm32", "-msimd128", "-O3", "-nostdlib", "-ffreestanding", "-c"];
const LINK = ["--no-entry", "--import-memory", "-z", "stack-size=4096", "--export=__heap_base"];
const SHARED_COMPILE = ["-matomics", "-mbulk-memory"];
const SHARED_LINK = ["--shared-memory", "--max-memory=4294967296"];
// The text opener keeps its buffers in a memory of its own.
const TEXT_OPEN_COMPILE = ["--target=wasm32", "-O3", "-nostdlib", "-ffreestanding", "-c"];
const TEXT_OPEN_LINK = ["--no-entry", "-z", "stack-size=65536"];

export function buildWasmModules(): void {
  const script = fileURLToPath(import.meta.url);
  for (const [source, output, compile, link] of [
    [ARGON2_FILL_SOURCE, ARGON2_FILL_WASM, COMPILE, LINK],
    [ARGON2_FILL_SOURCE, ARGON2_FILL_SHARED_WASM, [...COMPILE, ...SHARED_COMPILE], [...LINK, ...SHARED_LINK]],
    [TEXT_OPEN_SOURCE, TEXT_OPEN_WASM, TEXT_OPEN_COMPILE, TEXT_OPEN_LINK],
  ] as const) {
    const built = existsSync(output) && [source, script].every((input) => statSync(input).mtimeMs <= statSync(output).mtimeMs);
    if (built) continue;
    const object = `${output}.o`;
    try {
      execFileSync("clang", [...compile, "-o", object, source], { stdio: "inherit" });
      execFileSync("wasm-ld", [...link, "-o", output, object], { stdio: "inherit" });
    } finally {
      rmSync(object, { force: true });
    }
  }
}

/** The same as a Vite plugin: once its configuration is read, before a build, a dev server or a test run. */
export function wasmModulesPlugin() {
  return { name: "quillock-wasm-modules", configResolved: buildWasmModules };
}
