// The window on the desktop: at twice the scale it still fits the screen
// (1280 × 900 here), and it carries the class its desktop entry names.
import { execFile } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import { windowTest } from "./windowTest";
import { BUILD_DIR } from "./runShared";

const run = promisify(execFile);
const r = windowTest({ server: false, keyring: false, env: { GDK_SCALE: "2" } });

describe("the window on the desktop", () => {
  it("fits the screen at scale 2 and has the class of its desktop entry", async () => {
    const driver = await r.harness.launch();
    const window = (await r.x.xdotool("search", "--sync", "--onlyvisible", "--name", "^Quillock$")).split("\n")[0];
    const info = (await run("xwininfo", ["-id", window], { env: r.harness.env })).stdout;
    const measure = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
    const box = {
      x: measure("Absolute upper-left X"),
      y: measure("Absolute upper-left Y"),
      width: measure("Width"),
      height: measure("Height"),
    };
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(1280);
    expect(box.y + box.height).toBeLessThanOrEqual(900);

    const entry = readdirSync(BUILD_DIR).find((name) => name.endsWith(".desktop"))!;
    const startupClass = /^StartupWMClass=(.*)$/m.exec(readFileSync(join(BUILD_DIR, entry), "utf8"))?.[1];
    const windowClass = (await run("xprop", ["-id", window, "WM_CLASS"], { env: r.harness.env })).stdout;
    expect(windowClass).toContain(`"${startupClass}"`);
    await driver.quit();
  });
});
