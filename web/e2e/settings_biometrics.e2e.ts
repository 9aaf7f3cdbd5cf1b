// Turning system-authentication unlock on and off in the settings screen of
// the real window, against the real Secret Service in a private session bus.
// The test desktop has no polkit agent, so this road runs a build of Quillock
// whose verifier passes every check; the keyring is the real one.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";
import {
  openSettings,
  pageText,
  restartPage,
  windowTest,
  settingsSwitch,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
} from "./windowTest";
import { buildVerifiedBinary, VERIFIED_BINARY } from "./builds";

const run = promisify(execFile);
const PASSWORD = "Lamplight-Orchard-47";
const ROW = "Unlock with system authentication";

beforeAll(buildVerifiedBinary, 300_000);
const r = windowTest();

/** The keyring's items under the biometric schema for this key, as another program sees them. */
async function keyringItems(key: string): Promise<number> {
  const env = { ...process.env, ...r.secrets.env };
  const listing = await run("secret-tool", ["search", "--all", "service", "com.hollisk.quillock.biometric", "account", key], { env }).then(
    (out) => out.stdout + out.stderr,
    (error: { stdout?: string; stderr?: string }) => (error.stdout ?? "") + (error.stderr ?? ""),
  );
  return listing.split("\n").filter((line) => line.startsWith("label = ")).length;
}

async function switchState(page: WebDriver): Promise<string | null> {
  return (await settingsSwitch(page, ROW)).getAttribute("aria-checked");
}

async function toggleAndSee(page: WebDriver, toast: string): Promise<void> {
  await (await settingsSwitch(page, ROW)).click();
  await waitForText(page, toast);
}

describe("system authentication", () => {
  it(
    "turns on, unlocks through the keyring, turns off, and reports a removal the locked keyring refuses",
    async () => {
      const email = "biometric.settings@example.test";
      await r.account(email, PASSWORD);
      const page = await r.logIn(email, PASSWORD, {}, VERIFIED_BINARY);
      const key = `quillock-${await page.executeScript<string>(`return localStorage.getItem("qk.activeUserId")`)}`;
      await openSettings(page);

      await toggleAndSee(page, "System authentication unlock enabled");
      expect(await switchState(page)).toBe("true");
      expect(await keyringItems(key)).toBe(1);

      // Started again the vault is locked; the lock screen offers the check at once and the keyring gives the key back.
      await restartPage(page);
      await waitForShell(page);
      await openSettings(page);

      await toggleAndSee(page, "System authentication unlock disabled");
      expect(await switchState(page)).toBe("false");
      expect(await keyringItems(key)).toBe(0);

      await toggleAndSee(page, "System authentication unlock enabled");
      // The toasts of the turn before leave first, so only this turn's answer can show.
      await page.wait(async () => !(await pageText(page)).includes("unlock disabled"), WAIT_MS);
      await run(
        "dbus-send",
        [
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.secrets",
          "/org/freedesktop/secrets",
          "org.freedesktop.Secret.Service.Lock",
          "array:objpath:/org/freedesktop/secrets/collection/login",
        ],
        { env: { ...process.env, ...r.secrets.env } },
      );
      await (await settingsSwitch(page, ROW)).click();
      await waitForText(page, "the keyring is locked");
      expect(await pageText(page)).not.toContain("System authentication unlock disabled");
      expect(await switchState(page)).toBe("true");
      expect(await keyringItems(key)).toBe(1);
      await waitForHeading(page, "Settings");
      await page.quit();
    },
    WAIT_MS * 10,
  );
});
