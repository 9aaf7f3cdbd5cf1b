// Names every test that passed only on its retry, so a flaky test is seen
// although the run is green. With QUILLOCK_FLAKY_FILE set the names are also
// written there, one a line, for scripts/test to print at its very end.
import { appendFileSync } from "node:fs";
import { relative } from "node:path";
import type { Reporter, TestCase } from "vitest/node";

export default class FlakyTests implements Reporter {
  private readonly names: string[] = [];
  private readonly failures: string[] = [];

  onTestCaseResult(test: TestCase): void {
    const result = test.result();
    if (result.state === "passed" && test.diagnostic()?.retryCount) {
      this.names.push(`${relative(test.project.config.root, test.module.moduleId)} > ${test.fullName}`);
      // What the failed try said, so that a flake can be looked into.
      for (const error of result.errors ?? []) this.failures.push(`  ${test.fullName}: ${String(error.message).split("\n")[0]}`);
    }
  }

  onTestRunEnd(): void {
    if (this.names.length === 0) return;
    console.log(`flaky (passed on retry): ${this.names.join("; ")}`);
    if (this.failures.length > 0) console.log(`their failed tries said:\n${this.failures.join("\n")}`);
    const file = process.env.QUILLOCK_FLAKY_FILE;
    if (file) appendFileSync(file, this.names.map((name) => `${name}\n`).join(""));
  }
}
