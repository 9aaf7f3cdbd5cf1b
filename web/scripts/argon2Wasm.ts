// Builds vault_crypto/argon2_fill.wasm from its C source with clang and
// wasm-ld (scripts/setup installs both) whenever the source or this script
// is newer, so the module never drifts from the code beside it. The
// front-end's build, the unit tests and the benchmarks call it before they
// load the module.
import { execFileSync } from "node:child_process";
import { existsSync, rmSync, statSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const ARGON2_FILL_SOURCE = fileURLToPath(new URL("../vault_crypto/argon2_fill.c", import.meta.url));
export const ARGON2_FILL_WASM = fileURLToPath(new URL("../vault_crypto/argon2_fill.wasm", import.meta.url));

// Freestanding wasm32 with SIMD, without libc; each worker hands the module a memory of its own.
const COMPILE = ["--target=wasm32", "-msimd128", "-O3", "-nostdlib", "-ffreestanding", "-c"];
const LINK = ["--no-entry", "--import-memory", "-z", "stack-size=4096", "--export=__heap_base"];

export function buildArgon2Wasm(): void {
  const built = existsSync(ARGON2_FILL_WASM) ? statSync(ARGON2_FILL_WASM).mtimeMs : 0;
  const inputs = [ARGON2_FILL_SOURCE, fileURLToPath(import.meta.url)];
  if (inputs.every((input) => statSync(input).mtimeMs <= built)) return;
  const object = `${ARGON2_FILL_WASM}.o`;
  try {
    execFileSync("clang", [...COMPILE, "-o", object, ARGON2_FILL_SOURCE], { stdio: "inherit" });
    execFileSync("wasm-ld", [...LINK, "-o", ARGON2_FILL_WASM, object], { stdio: "inherit" });
  } finally {
    rmSync(object, { force: true });
  }
}

/** The same as a Vite plugin: once its configuration is read, before a build, a dev server or a test run. */
export function argon2WasmPlugin() {
  return { name: "quillock-argon2-wasm", configResolved: buildArgon2Wasm };
}
