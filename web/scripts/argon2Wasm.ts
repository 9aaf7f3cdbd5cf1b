// Builds vault_crypto/argon2_fill.wasm from its C source with clang and
// wasm-ld (scripts/setup installs both) whenever the source or this script
// is newer, so the module never drifts from the code beside it. The
// front-end's build, the unit tests and the benchmarks call it before they
// load the module.
import { execFileSync } from "node:child_process";
import { existsSync, rmSync, statSync } from "node:fs";
import { fileURLToPath } from "node:url";

const ARGON2_FILL_SOURCE = fileURLToPath(new URL("../vault_crypto/argon2_fill.c", import.meta.url));
export const ARGON2_FILL_WASM = fileURLToPath(new URL("../vault_crypto/argon2_fill.wasm", import.meta.url));
/** The same over a shared memory, for platforms whose workers may share one. */
const ARGON2_FILL_SHARED_WASM = fileURLToPath(new URL("../vault_crypto/argon2_fill_shared.wasm", import.meta.url));

// Freestanding wasm32 with SIMD, without libc, over a memory the caller hands it.
// The code uses no stack memory, so threads over one shared memory may share the stack pointer's start.
const COMPILE = ["--target=wasm32", "-msimd128", "-O3", "-nostdlib", "-ffreestanding", "-c"];
const LINK = ["--no-entry", "--import-memory", "-z", "stack-size=4096", "--export=__heap_base"];
const SHARED_COMPILE = ["-matomics", "-mbulk-memory"];
const SHARED_LINK = ["--shared-memory", "--max-memory=4294967296"];

export function buildArgon2Wasm(): void {
  const inputs = [ARGON2_FILL_SOURCE, fileURLToPath(import.meta.url)];
  const built = (output: string) => existsSync(output) && inputs.every((input) => statSync(input).mtimeMs <= statSync(output).mtimeMs);
  for (const [output, compile, link] of [
    [ARGON2_FILL_WASM, COMPILE, LINK],
    [ARGON2_FILL_SHARED_WASM, [...COMPILE, ...SHARED_COMPILE], [...LINK, ...SHARED_LINK]],
  ] as const) {
    if (built(output)) continue;
    const object = `${output}.o`;
    try {
      execFileSync("clang", [...compile, "-o", object, ARGON2_FILL_SOURCE], { stdio: "inherit" });
      execFileSync("wasm-ld", [...link, "-o", output, object], { stdio: "inherit" });
    } finally {
      rmSync(object, { force: true });
    }
  }
}

/** The same as a Vite plugin: once its configuration is read, before a build, a dev server or a test run. */
export function argon2WasmPlugin() {
  return { name: "quillock-argon2-wasm", configResolved: buildArgon2Wasm };
}
