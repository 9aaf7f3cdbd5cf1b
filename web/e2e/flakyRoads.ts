// Names every road that passed only on its retry, so a flaky road is seen
// although the run is green. With QUILLOCK_FLAKY_FILE set the names are also
// written there, one a line, for scripts/test to print at its very end.
import { appendFileSync } from "node:fs";
import { relative } from "node:path";
import type { Reporter, TestCase } from "vitest/node";

export default class FlakyRoads implements Reporter {
  private readonly names: string[] = [];

  onTestCaseResult(test: TestCase): void {
    if (test.result().state === "passed" && test.diagnostic()?.retryCount) {
      this.names.push(`${relative(test.project.config.root, test.module.moduleId)} > ${test.fullName}`);
    }
  }

  onTestRunEnd(): void {
    if (this.names.length === 0) return;
    console.log(`flaky (passed on retry): ${this.names.join("; ")}`);
    const file = process.env.QUILLOCK_FLAKY_FILE;
    if (file) appendFileSync(file, this.names.map((name) => `${name}\n`).join(""));
  }
}
