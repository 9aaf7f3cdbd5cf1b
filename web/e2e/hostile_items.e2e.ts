// A server that turns hostile moves texts within and between items: nothing
// it moves may reach it in any request, and an address it moved is shown as
// not verified, with no icon and no Launch. Each road plants a secret and
// searches every logged request for it.
import { createHmac, randomBytes } from "node:crypto";
import { By, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { fill, go, openRow, pageText, press, windowTest, routePath, syncFromVaultScreen, WAIT_MS, waitForText } from "./windowTest";
import { EMAIL, ID, vaultFixture } from "./vaultFixture";
import { nativeEncrypt } from "../vault_crypto/test/nativeCipher";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";

const SECRET = "sunny.meadow42x";
const MEADOW = "0f0f0f0f-0000-4000-8000-000000000201";
const HARBOR = "0f0f0f0f-0000-4000-8000-000000000202";

function login(id: string, name: string, password: string, uri: string): DecryptedCipher {
  const base = newCipher(CipherKind.Login);
  return { ...base, id, name, login: { ...base.login!, username: name.toLowerCase(), password, uris: [{ uri, match: null }] } };
}

const r = windowTest({
  seed: () =>
    vaultFixture([login(MEADOW, "Meadow", SECRET, "https://meadow.example/login"), login(HARBOR, "Harbor", "", "https://harbor.example")]),
  seedEach: true,
});

/** Every logged request that carries the secret, in its path, its headers or its body. */
function carrying(secret: string): string[] {
  return r.server.control
    .requests()
    .filter((request) => [request.path, JSON.stringify(request.headers), request.body].some((part) => part.includes(secret)))
    .map((request) => `${request.method} ${request.path}`);
}

/** Waits until the list has asked for the icon of a row that may have one, so every row's icon has had its turn. */
async function iconsAsked(): Promise<void> {
  const asked = () => r.server.control.requests().some((request) => request.path === "/icons/github.com/icon.png");
  const until = Date.now() + WAIT_MS;
  while (!asked() && Date.now() < until) await new Promise((wait) => setTimeout(wait, 100));
  expect(asked()).toBe(true);
}

/** The website rows of the open item, found by their labels: the label, the address and whether it offers Launch. */
async function websiteRows(driver: WebDriver): Promise<{ label: string; text: string; launch: boolean }[]> {
  await driver.wait(async () => (await driver.findElements(By.xpath(`//h3[normalize-space(.)="Autofill options"]`))).length > 0, WAIT_MS);
  return driver.executeScript(
    `const section = [...document.querySelectorAll("h3")].find((h) => h.textContent === "Autofill options").closest("section");
     const labels = [...section.querySelectorAll("span")].filter((s) => s.textContent === "Website" || s.textContent === "Website (not verified)");
     return labels.map((label) => ({
       label: label.textContent,
       text: label.nextElementSibling.innerText,
       launch: !!label.parentElement.parentElement.querySelector('button[aria-label="Launch"]'),
     }));`,
  );
}

describe("texts the server moves within and between items", () => {
  it("a password moved into its own item's website is asked for no icon, gets no Launch and is shown as changed", async () => {
    r.server.control.hostile("swap-fields", { cipherId: MEADOW, path: "login.password", otherPath: "login.uris.0.uri" });
    const driver = await r.openVault();
    await iconsAsked();
    await openRow(driver, MEADOW);
    expect(await websiteRows(driver)).toEqual([{ label: "Website (not verified)", text: SECRET, launch: false }]);
    await waitForText(driver, "Website changed outside this app");
    // An item the server left alone keeps its website.
    await openRow(driver, ID.github);
    expect(await websiteRows(driver)).toEqual([{ label: "Website", text: "https://github.com/login", launch: true }]);
    expect(await pageText(driver)).not.toContain("Website changed outside this app");
    expect(carrying(SECRET)).toEqual([]);
  });

  it("a password moved into another item's website under the same key reaches the server in no request", async () => {
    r.server.control.hostile("swap-fields", {
      cipherId: MEADOW,
      path: "login.password",
      otherCipherId: HARBOR,
      otherPath: "login.uris.0.uri",
    });
    const driver = await r.openVault();
    await iconsAsked();
    await openRow(driver, HARBOR);
    expect(await websiteRows(driver)).toEqual([{ label: "Website (not verified)", text: SECRET, launch: false }]);
    await waitForText(driver, "Website changed outside this app");
    expect(carrying(SECRET)).toEqual([]);
  });
});

// ---- organisations the server hands out ----

/** The organisation key a hostile server made for itself, and every logged request body that holds a text encrypted under it. */
const SERVER_KEY = new Uint8Array(randomBytes(64));
function sentUnderServerKey(): string[] {
  const macKey = SERVER_KEY.subarray(32);
  const texts = (body: string) => body.match(/2\.[A-Za-z0-9+/=]+\|[A-Za-z0-9+/=]+\|[A-Za-z0-9+/=]+/g) ?? [];
  const opens = (text: string) => {
    const [iv, data, mac] = text
      .slice(2)
      .split("|")
      .map((part) => Buffer.from(part, "base64"));
    return createHmac("sha256", macKey).update(iv).update(data).digest().equals(mac);
  };
  return r.server.control
    .requests()
    .filter((request) => texts(request.body).some(opens))
    .map((request) => `${request.method} ${request.path}`);
}

/** From now on, counts each message shown on the page that contains `text` (a toast each time it is told). */
async function countTold(driver: WebDriver, text: string): Promise<() => Promise<number>> {
  await driver.executeScript(
    `const text = arguments[0];
     window.__told = 0;
     new MutationObserver((changes) => {
       for (const change of changes) for (const node of change.addedNodes) {
         if (node.nodeType === 1 && node.textContent.includes(text)) window.__told += 1;
       }
     }).observe(document.body, { childList: true, subtree: true });`,
    text,
  );
  return () => driver.executeScript<number>("return window.__told");
}

/** Syncs from the vault screen and waits for its word. */
async function syncNow(driver: WebDriver): Promise<void> {
  await go(driver, "/vault");
  await syncFromVaultScreen(driver);
  await driver.wait(async () => !(await pageText(driver)).includes("Vault synced"), WAIT_MS);
}

/** The options of the item form's Owner list, by their text. */
async function ownerOptions(driver: WebDriver): Promise<string[]> {
  await driver.wait(
    async () => (await driver.findElements(By.xpath(`//select[@id=//label[normalize-space(.)="Owner"]/@for]`))).length > 0,
    WAIT_MS,
  );
  return driver.executeScript<string[]>(
    `const label = [...document.querySelectorAll("label")].find((l) => l.textContent.trim() === "Owner");
     return [...document.getElementById(label.htmlFor).options].map((o) => o.text);`,
  );
}

const PLANTED = "0f0f0f0f-0000-4000-8000-000000000299";

describe("organisations the server hands out", () => {
  it("an organisation made here keeps its key: the server's own opens none of its items and nothing is sent under it", async () => {
    const name = "Harbor Org";
    r.server.control.hostile("swap-organization-key", { name, key: Buffer.from(SERVER_KEY).toString("base64") });
    // And an item of the server's own in it, under its key.
    r.server.control.addRewrite({
      method: "GET",
      path: "/api/sync",
      rewrite(reply) {
        const body = JSON.parse(reply.body.toString("utf8"));
        const org = body.profile?.organizations?.find((o: { name: string }) => o.name === name);
        const team = body.ciphers?.find((c: { id: string }) => c.id === ID.shared);
        if (!org || !team) return reply;
        body.ciphers.push({ ...team, id: PLANTED, organizationId: org.id, collectionIds: [], name: nativeEncrypt(SERVER_KEY, "Planted") });
        return { ...reply, body: Buffer.from(JSON.stringify(body)) };
      },
    });
    const driver = await r.openVault();
    const told = await countTold(driver, "The server sent a different key");
    await go(driver, "/settings/organizations");
    await press(driver, "New");
    await fill(driver, "Organization name", name);
    await press(driver, "Create organization");
    await waitForText(driver, `The server sent a different key for the organization "${name}"`);
    const organizationId = (await routePath(driver)).split("/").pop()!;
    await syncNow(driver);
    expect(await told()).toBe(1);
    expect(await driver.findElements(By.css(`[data-item-id="${PLANTED}"]`))).toEqual([]);

    // A login given to it is not sent: there is no key of its own to encrypt it under.
    await go(driver, `/vault/new?organizationId=${organizationId}`);
    await fill(driver, "Item name (required)", "Harbor login");
    await fill(driver, "Password", SECRET);
    for (const box of await driver.findElements(By.xpath(`//label[normalize-space(.)="Default collection"]/input`))) await box.click();
    await press(driver, "Save");
    await driver.wait(async () => /Missing organization key|You must select at least one collection/.test(await pageText(driver)), WAIT_MS);
    expect(sentUnderServerKey()).toEqual([]);
    expect(carrying(SECRET)).toEqual([]);
  });

  it("a membership the server adds is told once by name, and no organisation takes the personal vault's label", async () => {
    const driver = await r.openVault();
    const told = await countTold(driver, `You are now listed as a member of the organization "${EMAIL}"`);
    r.server.control.hostile("add-membership", { key: Buffer.from(SERVER_KEY).toString("base64") });
    await syncNow(driver);
    expect(await told()).toBe(1);
    await syncNow(driver);
    expect(await told()).toBe(1);

    await go(driver, "/vault/new");
    const [personal, ...organizations] = await ownerOptions(driver);
    expect(organizations).toContain(`Organization: ${EMAIL}`);
    expect(organizations).not.toContain(personal);
    // The personal vault stays the owner a new login gets: nothing of it is the server's to read.
    await fill(driver, "Item name (required)", "Mine");
    await fill(driver, "Password", SECRET);
    await press(driver, "Save");
    await driver.wait(async () => /^\/vault\/[0-9a-f-]{36}$/.test(await routePath(driver)), WAIT_MS);
    expect(sentUnderServerKey()).toEqual([]);
    expect(carrying(SECRET)).toEqual([]);
  });
});
