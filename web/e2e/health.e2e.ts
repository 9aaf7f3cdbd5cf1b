// The vault health reports in the real window: every report over a seeded
// vault, and the exposure check against a stand-in range service.
import { createHash } from "node:crypto";
import { By, until, type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";
import { press, windowTest, routePath, WAIT_MS, waitForHeading, waitForText } from "./windowTest";
import { buildRangeBinary, RANGE_BINARY, rangeService } from "./builds";
import { BREACHED_PASSWORD, EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";

const HEALTH_ID = {
  forum: "0f0f0f0f-0000-4000-8000-000000000201",
  mail: "0f0f0f0f-0000-4000-8000-000000000202",
  shop: "0f0f0f0f-0000-4000-8000-000000000203",
} as const;

function login(id: string, name: string, password: string, uri: string): DecryptedCipher {
  const base = newCipher(CipherKind.Login);
  return { ...base, id, name, login: { ...base.login!, password, uris: [{ uri, match: null }] } };
}

// Beside the shared fixture (GitHub's password is breached, Bank's is not):
// three logins sharing "password", one of them on a plain http:// address.
// Trashed items and hidden passwords are left to the unit tables: the seed
// can make neither.
const HEALTH_ITEMS = [
  login(HEALTH_ID.forum, "Forum", "password", "http://forum.example"),
  login(HEALTH_ID.mail, "Mail", "password", "https://mail.example"),
  login(HEALTH_ID.shop, "Shop", "password", "https://shop.example"),
];

const digest = (text: string) => createHash("sha1").update(text).digest("hex").toUpperCase();

beforeAll(buildRangeBinary, 300_000);
const r = windowTest({ seed: () => vaultFixture(HEALTH_ITEMS) });
const rangeServer = rangeService();

async function pills(driver: WebDriver): Promise<string[]> {
  return driver.executeScript<string[]>(`return [...document.querySelectorAll("button[aria-pressed]")].map((b) => b.innerText.trim())`);
}

async function waitForPills(driver: WebDriver, expected: string[]): Promise<void> {
  await waitForEqual(driver, () => pills(driver), expected);
}

// Waits until the page shows what is expected, and tells what it showed instead.
async function waitForEqual<T>(driver: WebDriver, read: () => Promise<T>, expected: T): Promise<void> {
  let last: T | undefined;
  await driver
    .wait(async () => JSON.stringify((last = await read())) === JSON.stringify(expected), WAIT_MS)
    .catch(() => expect(last).toEqual(expected));
}

async function pick(driver: WebDriver, report: string): Promise<void> {
  await (await driver.findElement(By.xpath(`//button[@aria-pressed][starts-with(normalize-space(.), ${JSON.stringify(report)})]`))).click();
}

/** Each row of the shown report, line by line as it reads: its title, the username when there is one, and its badge. */
async function rows(driver: WebDriver): Promise<string[][]> {
  return driver.executeScript<string[][]>(
    `return [...document.querySelectorAll("section [role=button]")].map((row) =>
       row.innerText.split("\\n").map((line) => line.trim()).filter(Boolean))`,
  );
}

async function waitForRows(driver: WebDriver, expected: string[][]): Promise<void> {
  await waitForEqual(driver, () => rows(driver), expected);
}

describe("vault health", () => {
  it("runs every report, checks exposure through five digits only, and retries an unreachable service", async () => {
    let range = await rangeServer.start();
    range.control.setBreachedPasswords([
      { password: BREACHED_PASSWORD, count: 3_861_493 },
      { password: "password", count: 52_256_179 },
    ]);
    const driver = await r.logIn(EMAIL, PASSWORD, {}, RANGE_BINARY);
    range.control.clearRequests();
    await driver.executeScript(`location.hash = "#/settings/health"`);
    await waitForHeading(driver, "Vault health");

    // GitHub's and Guarded's passwords are weak too.
    await waitForPills(driver, ["Weak (5)", "Reused (3)", "Exposed", "Unsecured (1)"]);
    await waitForRows(driver, [
      ["Forum", "Very weak"],
      ["Mail", "Very weak"],
      ["Shop", "Very weak"],
      ["GitHub", "octocat", "Weak"],
      ["Guarded", "careful", "Weak"],
    ]);
    await pick(driver, "Reused");
    await waitForRows(driver, [
      ["Forum", "Reused 3 times"],
      ["Mail", "Reused 3 times"],
      ["Shop", "Reused 3 times"],
    ]);
    await pick(driver, "Unsecured");
    await waitForRows(driver, [["Forum"]]);

    await pick(driver, "Exposed");
    expect(await rows(driver)).toEqual([]);
    await press(driver, "Check exposed passwords");
    const [many, some] = await driver.executeScript<string[]>("return [(52256179).toLocaleString(), (3861493).toLocaleString()]");
    await waitForRows(driver, [
      ["Forum", `Exposed ${many}×`],
      ["GitHub", "octocat", `Exposed ${some}×`],
      ["Mail", `Exposed ${many}×`],
      ["Shop", `Exposed ${many}×`],
    ]);
    await waitForPills(driver, ["Weak (5)", "Reused (3)", "Exposed (4)", "Unsecured (1)"]);
    // One request per distinct password's prefix: "password" (asked once for three) is 5BAA6. A few
    // are in flight at once, so they may arrive in any order.
    expect(
      range.control
        .requests()
        .map((r) => `${r.method} ${r.path}`)
        .sort(),
    ).toEqual(
      ["Never-Breached-9!", "password", BREACHED_PASSWORD, "guarded-pw"].map((text) => `GET /range/${digest(text).slice(0, 5)}`).sort(),
    );
    expect(range.control.requests().filter((r) => r.path === "/range/5BAA6")).toHaveLength(1);
    expect(range.control.requests().map((r) => r.headers.authorization)).toEqual([undefined, undefined, undefined, undefined]);

    // Unreachable: the transport's reason is told, the earlier result stays, and the check can be asked again.
    await range.close();
    await press(driver, "Check again");
    await waitForText(driver, "Couldn't connect to server");
    expect((await rows(driver)).length).toBe(4);
    range = await rangeServer.start();
    range.control.setBreachedPasswords([{ password: BREACHED_PASSWORD, count: 7 }]);
    await press(driver, "Check again");
    await waitForRows(driver, [["GitHub", "octocat", "Exposed 7×"]]);
    await waitForPills(driver, ["Weak (5)", "Reused (3)", "Exposed (1)", "Unsecured (1)"]);

    // A row opens its item.
    await (
      await driver.wait(until.elementLocated(By.xpath(`//section//*[@role="button"][.//*[normalize-space(.)="GitHub"]]`)), WAIT_MS)
    ).click();
    await driver.wait(async () => (await routePath(driver)) === `/vault/${ID.github}`, WAIT_MS, "waiting for the item view");
    await waitForText(driver, "octocat");
    await driver.quit();
  });
});
