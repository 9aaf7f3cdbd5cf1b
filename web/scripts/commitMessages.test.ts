// The commit-message check itself (scripts/check-commits at the root): the
// messages it must refuse, and the ones beside them it must let through.
import { spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const check = fileURLToPath(new URL("../../scripts/check-commits", import.meta.url));
const folder = mkdtempSync(join(tmpdir(), "commit-messages-"));

function verdict(message: string): string {
  const file = join(folder, "message");
  writeFileSync(file, message);
  const run = spawnSync(check, ["--message", file], { encoding: "utf8" });
  return run.status === 0 ? "pass" : run.stderr.trim();
}

const REASON = "\n\nThe reason, in a sentence or two.\n";

describe("a commit message", () => {
  it.each([
    ["a subject and a body", "sync: the cache keeps its order" + REASON, "pass"],
    ["a subject without an area", "The cache keeps its order" + REASON, "pass"],
    ["a subject of 72 characters", "x".repeat(72) + REASON, "pass"],
    ["git's comment lines and trailing blank lines", "host: a fix\n\nWhy it was needed.\n\n# Please enter the message\n\n", "pass"],
    ["a body of several paragraphs", "host: a fix\n\nWhy.\n\nAnd what else.\n", "pass"],
    ["a subject of 73 characters", "x".repeat(73) + REASON, "commit message: the subject is 73 characters long, over 72"],
    ["no body", "host: a fix\n", "commit message: there is no body that gives the reason"],
    ["a body of blank lines only", "host: a fix\n\n \n\n", "commit message: there is no body that gives the reason"],
    ["a body of comments only", "host: a fix\n\n# the reason would go here\n", "commit message: there is no body that gives the reason"],
    [
      "no blank line after the subject",
      "host: a fix\nWhy it was needed.\n",
      "commit message: the subject is not followed by a blank line\ncommit message: there is no body that gives the reason",
    ],
    ["an empty subject", "\nWhy it was needed.\n", "commit message: the subject (the first line) is empty"],
    ["nothing", "", "commit message: the subject (the first line) is empty"],
  ])("%s", (_case, message, expected) => {
    expect(verdict(message)).toBe(expected);
  });
});
