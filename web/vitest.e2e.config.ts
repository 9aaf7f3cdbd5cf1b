import { defineConfig } from "vitest/config";

// End-to-end tests drive the real binary one window at a time. A real window
// under a loaded machine can miss a frame now and then, so a failed road is
// run once more before it counts as failed; a road that passed only on its
// retry is named at the end of the run.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    fileParallelism: false,
    retry: 1,
    reporters: ["default", "./e2e/flakyRoads.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
