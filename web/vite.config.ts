import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { wasmModulesPlugin } from "./scripts/wasmModules.ts";

// A folder's face (its index.ts) only hands on names from the files behind it,
// so it has no effects of its own: the bundler then takes from a face the files
// whose names are used, and a section's own pieces stay in the section's chunk.
const FACE = /\/web\/(?!node_modules\/)(?:[a-z_]+\/)+index\.tsx?$/;

const outDir = process.env.QUILLOCK_WEB_OUT ?? fileURLToPath(new URL("../build/web-dist", import.meta.url));

// The page lives in assets/; the build output is embedded into the host binary.
export default defineConfig({
  root: fileURLToPath(new URL("./assets", import.meta.url)),
  base: "/",
  publicDir: fileURLToPath(new URL("./assets/public", import.meta.url)),
  plugins: [tailwindcss(), wasmModulesPlugin()],
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
    rolldownOptions: { treeshake: { moduleSideEffects: (id: string) => !FACE.test(id) } },
  },
  define: {
    __DEFAULT_SERVER_URL__: JSON.stringify(process.env.QUILLOCK_DEFAULT_SERVER_URL ?? ""),
    __PWNED_PASSWORDS_URL__: JSON.stringify(process.env.QUILLOCK_PWNED_PASSWORDS_URL ?? ""),
  },
});
