import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import { DIED, PAGE_CRASH } from "./e2e/programWatch.ts";

// End-to-end tests drive the real binary. The files run side by side, each in
// its own process with its own displays, keyring, test server and temporary
// home; a road mostly waits on its window, so even two cores carry two files,
// and more cores more of them (QUILLOCK_E2E_FILES sets the number). A real
// window under a loaded machine can miss a frame now and then, so a failed
// road is run once more before it counts as failed; a road that passed only
// on its retry is named at the end of the run. A road whose program died is
// not run again: a crash is a failure, never a flake (e2e/programWatch.ts).
const files = Number(process.env.QUILLOCK_E2E_FILES) || Math.max(2, Math.min(6, availableParallelism() - 1));

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["./e2e/runSetup.ts"],
    fileParallelism: true,
    maxWorkers: files,
    retry: { count: 1, condition: new RegExp(`^(?![\\s\\S]*(?:${DIED}|${PAGE_CRASH.source}))`) },
    reporters: ["default", "./e2e/flakyTests.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
