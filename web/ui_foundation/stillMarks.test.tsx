import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

// Without the web view's compositing an animation that never ends repaints
// the window every frame, for as long as the work it marks: the page's own
// code and styles hold none.
const WEB = join(import.meta.dirname, "..");
const SKIPPED = new Set(["node_modules", "dist", "e2e", "bench", "test"]);
const ENDLESS = [/\banimate-(spin|ping|pulse|bounce)\b/, /\binfinite\b/];

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return SKIPPED.has(entry.name) || entry.name.startsWith(".") ? [] : sources(path);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("marks of work under way", () => {
  it("stand still everywhere in the page", () => {
    const files = sources(WEB);
    expect(files.some((file) => file.endsWith("Spinner.tsx"))).toBe(true);
    const moving = files.filter((file) => ENDLESS.some((pattern) => pattern.test(readFileSync(file, "utf8"))));
    expect(moving.map((file) => relative(WEB, file))).toEqual([]);
  });
});
