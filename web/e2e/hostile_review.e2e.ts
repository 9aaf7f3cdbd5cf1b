// Roads a hostile server's moved texts take after the user acts on the item
// that holds them: a save or a clone vouches only for what the user typed.
// Each road plants a secret and searches every logged request for it.
import { By, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { fill, go, pageText, windowTest, WAIT_MS, waitForText } from "./windowTest";
import { vaultFixture } from "./vaultFixture";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";

// With a dot, so that an address of this text would be asked for an icon.
const SECRET = "sunny.meadow42x";
const MEADOW = "0f0f0f0f-0000-4000-8000-000000000301";

function meadow(): DecryptedCipher {
  const base = newCipher(CipherKind.Login);
  return {
    ...base,
    id: MEADOW,
    name: "Meadow",
    login: { ...base.login!, username: "meadow", password: SECRET, uris: [{ uri: "https://meadow.example/login", match: null }] },
  };
}

const r = windowTest({ seed: () => vaultFixture([meadow()]), seedEach: true });

/** Every logged request that carries the secret, in its path, its headers or its body. */
function carrying(secret: string): string[] {
  return r.server.control
    .requests()
    .filter((request) => [request.path, JSON.stringify(request.headers), request.body].some((part) => part.includes(secret)))
    .map((request) => `${request.method} ${request.path}`);
}

/**
 * Until the window saves an item, the sync answers Meadow's password as its
 * website, without the checksum the server cannot make for it.
 */
function moveThePasswordIntoTheAddress(): void {
  const saved = () =>
    r.server.control.requests().some((request) => /^(PUT|POST)$/.test(request.method) && request.path.startsWith("/api/ciphers"));
  r.server.control.addRewrite({
    method: "GET",
    path: "/api/sync",
    rewrite(reply) {
      if (saved()) return reply;
      const body = JSON.parse(reply.body.toString("utf8"));
      const item = body.ciphers?.find((c: { id: string }) => c.id === MEADOW);
      if (!item) return reply;
      item.login.uris = [{ uri: item.login.password, uriChecksum: null, match: null }];
      return { ...reply, body: Buffer.from(JSON.stringify(body)) };
    },
  });
}

/** Saves the form and waits for the saved item's view. */
async function save(driver: WebDriver, told: string): Promise<void> {
  await (await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`))).click();
  await waitForText(driver, told);
  await waitForText(driver, "Last edited");
}

describe("an address the server moved, after the user saves the item", () => {
  it.each([
    ["an edit of its name", `/vault/${MEADOW}/edit`, "Meadow renamed", "Item saved"],
    ["a clone", `/vault/new?clone=${MEADOW}`, "Meadow clone", "Item added"],
  ])("%s keeps it unverified: no icon is asked for it and it is not launched", async (_case, form, name, told) => {
    moveThePasswordIntoTheAddress();
    const driver = await r.openVault();
    await go(driver, form);
    await fill(driver, "Item name (required)", name);
    await save(driver, told);
    const shownUnverified = (await pageText(driver)).includes("Website (not verified)");
    // The list draws the saved item's row with its icon, if it had one.
    await go(driver, "/vault");
    await driver.wait(async () => (await pageText(driver)).includes(name), WAIT_MS);
    const until = Date.now() + 3_000;
    while (carrying(SECRET).length === 0 && Date.now() < until) await new Promise((wait) => setTimeout(wait, 100));
    expect(carrying(SECRET)).toEqual([]);
    const icons = await driver.executeScript<string[]>(`return [...document.querySelectorAll("img")].map((img) => img.src)`);
    expect(icons.filter((src) => src.includes(SECRET))).toEqual([]);
    expect(shownUnverified).toBe(true);
  });
});
