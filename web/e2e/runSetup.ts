// Runs once before the end-to-end files: names the run and picks the port
// of its range service (a fixed one would be taken by another run on the
// machine, or by a file of this one).
import { randomUUID } from "node:crypto";
import type { TestProject } from "vitest/node";
import { freePort } from "./harness";

export default async function setup(project: TestProject): Promise<void> {
  project.provide("e2eRun", randomUUID());
  project.provide("rangePort", await freePort());
}
