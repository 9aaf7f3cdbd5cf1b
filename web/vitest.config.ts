import { defineConfig } from "vitest/config";
import { wasmModulesPlugin } from "./scripts/wasmModules.ts";

// Unit tests: pure modules run in Node, components opt into happy-dom per file.
export default defineConfig({
  plugins: [wasmModulesPlugin()],
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "e2e/**"],
    environment: "node",
    // The suite keeps every core busy (key derivations, worker threads); a test's
    // own deadline must not be what a busy machine trips over.
    testTimeout: 20_000,
    hookTimeout: 30_000,
  },
  define: {
    __DEFAULT_SERVER_URL__: JSON.stringify(""),
    __PWNED_PASSWORDS_URL__: JSON.stringify(""),
  },
});
