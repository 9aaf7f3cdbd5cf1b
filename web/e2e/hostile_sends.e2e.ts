// What a server broken into may answer, against the real window: a Send's
// link keeps the key made here and the access id of the Send's own id, a
// log-in derives with weaker key settings only once the user agreed, and an
// address that merely looks like a path reaches no other host. Each road
// searches the server's request log for what it planted.
import { createDecipheriv, hkdfSync, pbkdf2Sync } from "node:crypto";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { WEAKER_KDF_REFUSED_MESSAGE } from "../app_state/logIn";
import { SEND_KEY_REPLACED_MESSAGE } from "../app_state/sendActions";
import { NOT_A_SERVER_PATH } from "../server_api/serverUrl";
import { CipherKind, newCipher, SEND_WITHOUT_KEY_MESSAGE, UNDECRYPTABLE_SEND_MESSAGE } from "../vault_crypto";
import { SEND_WITHOUT_ACCESS_ID_MESSAGE, sendAccessId } from "../vault_crypto/sends";
import {
  answerNextFilePick,
  enterCredentials,
  fill,
  menuEntry,
  openRow,
  pageText,
  press,
  restartPage,
  windowTest,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
  syncFromVaultScreen,
} from "./windowTest";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

// A login's password, whose ciphertext under the user key the server hands out as a Send's key.
const PLANTED = "Q7#mZp2!vL9xR4tw";
const PLANTED_ID = "0f0f0f0f-0000-4000-8000-0000000001f1";

async function fixtureWithPlantedLogin() {
  const item = newCipher(CipherKind.Login);
  const mail = { ...item, id: PLANTED_ID, name: "Mail", login: { ...item.login!, username: "me", password: PLANTED, uris: [] } };
  const fixture = (await vaultFixture([mail])) as { accounts: { ciphers: { id: string; login?: { password: string } }[] }[] };
  plantedKey = fixture.accounts[0].ciphers.find((cipher) => cipher.id === PLANTED_ID)!.login!.password;
  return fixture;
}
let plantedKey = "";

// Without a keyring the tokens last one run, so a restart logs the account in afresh.
const r = windowTest({ keyring: false, noRateLimit: true, seed: fixtureWithPlantedLogin, seedEach: true });

/** The forms a secret takes in a request: as it is, in a form or URL, and in base64 of either alphabet. */
function formsOf(secret: string | Buffer): string[] {
  const bytes = typeof secret === "string" ? Buffer.from(secret) : secret;
  const text = typeof secret === "string" ? secret : bytes.toString("base64");
  return [text, encodeURIComponent(text), bytes.toString("base64"), bytes.toString("base64url")];
}

/** The logged requests that carry any of the secrets, in their path, headers or body. */
function requestsCarrying(...secrets: (string | Buffer)[]): string[] {
  const forms = secrets.flatMap(formsOf);
  return r.server.control
    .requests()
    .filter((request) =>
      [request.path, JSON.stringify(request.headers), request.body].some((part) => forms.some((form) => part.includes(form))),
    )
    .map((request) => `${request.method} ${request.path}`);
}

/** The server hash of the fixture's password derived with PBKDF2 at these iterations. */
function serverHash(iterations: number): string {
  const masterKey = pbkdf2Sync(PASSWORD, EMAIL, iterations, 32, "sha256");
  return pbkdf2Sync(masterKey, PASSWORD, 1, 32, "sha256").toString("base64");
}

/** A Send's name as its recipient reads it, with the Send key of the link's material. */
function openName(material: Buffer, name: string): string {
  const key = Buffer.from(hkdfSync("sha256", material, Buffer.from("bitwarden-send"), Buffer.from("send"), 64));
  const [iv, data] = name
    .slice(2)
    .split("|")
    .map((part) => Buffer.from(part, "base64"));
  const decipher = createDecipheriv("aes-256-cbc", key.subarray(0, 32), iv);
  return Buffer.concat([decipher.update(data), decipher.final()]).toString("utf8");
}

const tokenRequests = () => r.server.control.requests().filter((request) => request.path === "/identity/connect/token");

async function sendTab(): Promise<WebDriver> {
  const driver = await r.logIn(EMAIL, PASSWORD);
  await (await driver.findElement(By.css('nav a[href="#/send"]'))).click();
  await waitForHeading(driver, "Send");
  return driver;
}

async function newTextSend(driver: WebDriver, name: string): Promise<void> {
  await press(driver, "New Send");
  await menuEntry(driver, "Text");
  await waitForHeading(driver, "New text Send");
  await fill(driver, "Name (required)", name);
  await fill(driver, "Text", "4711, then the blue door");
  await (await driver.findElement(By.css('button[type="submit"][form="send-form"]'))).click();
}

/**
 * The text of the question asked before the log-in goes on, once it shows;
 * a password proof that left before it fails the road with what it carried.
 */
async function questionBeforeAnyHash(driver: WebDriver, weakHash: string): Promise<string> {
  const asked = () => driver.findElements(By.css('[role="dialog"]')).then((found) => found.length > 0);
  await driver.wait(async () => tokenRequests().length > 0 || (await asked()), WAIT_MS, "waiting for a question");
  expect(requestsCarrying(weakHash, PLANTED)).toEqual([]);
  expect(tokenRequests()).toEqual([]);
  return driver.executeScript<string>(`return [...document.querySelectorAll('[role="dialog"]')].at(-1).innerText`);
}

async function answerDialog(driver: WebDriver, label: string): Promise<void> {
  const xpath = `(//*[@role="dialog"])[last()]//button[normalize-space(.)=${JSON.stringify(label)}]`;
  await (await driver.findElement(By.xpath(xpath))).click();
}

describe("a Send's key and access id from a hostile server", () => {
  it("a creation answered with a password as the key copies a link with the key made here", async () => {
    const driver = await sendTab();
    r.server.control.hostile("rewrite-send", { key: plantedKey, where: "saved" });
    await r.x.putOnClipboard("before");
    await newTextSend(driver, "Door code");
    await waitForText(driver, "Send created and link copied");
    const link = await r.x.clipboardText();
    const match = /\/#\/send\/([A-Za-z0-9_-]+)\/([A-Za-z0-9_-]{22})$/.exec(link);
    expect(match, link).not.toBeNull();
    expect(link).not.toContain(Buffer.from(PLANTED).toString("base64url"));
    // The fragment opens the Send the server keeps under the link's access id: the key is the one made here.
    const opened = await fetch(`${r.server.url}/api/sends/access/${match![1]}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: "{}",
    });
    expect(openName(Buffer.from(match![2], "base64url"), (await opened.json()).name)).toBe("Door code");
    await waitForText(driver, SEND_KEY_REPLACED_MESSAGE);
    expect(requestsCarrying(PLANTED)).toEqual([]);
    await driver.quit();
  });

  it("a synced Send whose key was swapped shows as unreadable, with no link", async () => {
    const driver = await sendTab();
    await newTextSend(driver, "Door code");
    await waitForText(driver, "Send created and link copied");
    r.server.control.hostile("rewrite-send", { key: plantedKey, where: "sync" });
    await (await driver.findElement(By.css('nav a[href="#/vault"]'))).click();
    await syncFromVaultScreen(driver);
    await (await driver.findElement(By.css('nav a[href="#/send"]'))).click();
    await waitForText(driver, "[error: cannot decrypt]");
    await (await driver.findElement(By.css("[data-send-id]"))).click();
    await waitForHeading(driver, "Edit Send");
    await waitForText(driver, UNDECRYPTABLE_SEND_MESSAGE);
    expect(await pageText(driver)).not.toContain("/#/send/");
    await waitForText(driver, SEND_WITHOUT_KEY_MESSAGE);
    await r.x.putOnClipboard("before");
    await press(driver, "Copy link");
    await waitForText(driver, SEND_WITHOUT_KEY_MESSAGE);
    expect(await r.x.clipboardText()).toBe("before");
    expect(requestsCarrying(PLANTED)).toEqual([]);
    await driver.quit();
  });

  it("a creation answered with another Send's access id copies no link", async () => {
    const driver = await sendTab();
    const other = sendAccessId("0f0f0f0f-0000-4000-8000-0000000005e1")!;
    r.server.control.hostile("rewrite-send", { accessId: other, where: "saved" });
    await r.x.putOnClipboard("before");
    await newTextSend(driver, "Door code");
    await waitForHeading(driver, "Send");
    await waitForText(driver, "Send created");
    expect(await r.x.clipboardText()).toBe("before");
    expect(await pageText(driver)).not.toContain("Send created and link copied");
    await waitForText(driver, SEND_WITHOUT_ACCESS_ID_MESSAGE);
    expect(requestsCarrying(PLANTED)).toEqual([]);
    await driver.quit();
  });
});

describe("key settings from a hostile pre-login", () => {
  it("a later log-in with fewer iterations asks what changed, and a refusal sends no hash", async () => {
    const driver = await r.logIn(EMAIL, PASSWORD);
    await restartPage(driver);
    await waitForHeading(driver, "Your vault is locked");
    r.server.control.hostile("weaker-prelogin", { kdfIterations: 5000 });
    r.server.control.clearRequests();
    await fill(driver, "Master password", PASSWORD);
    await press(driver, "Unlock");
    expect(await questionBeforeAnyHash(driver, serverHash(5000))).toContain("PBKDF2 iterations: 5,000 instead of 100,000");
    await answerDialog(driver, "Cancel");
    await waitForText(driver, WEAKER_KDF_REFUSED_MESSAGE);
    await waitForShell(driver);
    expect(tokenRequests()).toEqual([]);
    expect(requestsCarrying(serverHash(5000), PLANTED)).toEqual([]);
    await driver.quit();
  });

  it("a first log-in with PBKDF2 below 100,000 names the risk, and a refusal sends no hash", async () => {
    const driver = await r.open();
    r.server.control.hostile("weaker-prelogin", { kdfIterations: 50_000 });
    r.server.control.clearRequests();
    await enterCredentials(driver, EMAIL, PASSWORD);
    expect(await questionBeforeAnyHash(driver, serverHash(50_000))).toContain("only 50,000 iterations, fewer than 100,000");
    await answerDialog(driver, "Cancel");
    await waitForText(driver, WEAKER_KDF_REFUSED_MESSAGE);
    expect(tokenRequests()).toEqual([]);
    expect(requestsCarrying(serverHash(50_000), PLANTED)).toEqual([]);
    await driver.quit();
  });
});

describe("an attachment address from a hostile server", () => {
  // Another host on this machine, which must hear nothing.
  const heard: string[] = [];
  const elsewhere = createServer((request, response) => {
    heard.push(`${request.method} ${request.url}`);
    response.end("not yours");
  });
  beforeAll(() => new Promise<void>((resolve) => elsewhere.listen(0, "127.0.0.2", resolve)));
  afterAll(() => new Promise<void>((resolve) => elsewhere.close(() => resolve())));

  it("one that names another host through user info is refused before any request", async () => {
    const driver = await r.logIn(EMAIL, PASSWORD);
    await openRow(driver, ID.note);
    await answerNextFilePick(driver, "notes.txt", "attached text");
    await press(driver, "Add");
    await waitForText(driver, "Attachment saved");
    const address = `@127.0.0.2:${(elsewhere.address() as AddressInfo).port}/userinfo`;
    r.server.control.hostile("attachment-url", { url: address });
    r.server.control.clearRequests();
    await press(driver, "Download");
    // The download fails either way; only what it reached tells the fault.
    await driver.wait(
      async () => heard.length > 0 || (await pageText(driver)).includes(NOT_A_SERVER_PATH),
      WAIT_MS,
      "waiting for the download",
    );
    expect(heard).toEqual([]);
    await waitForText(driver, NOT_A_SERVER_PATH);
    expect(requestsCarrying("userinfo")).toEqual([]);
    await driver.quit();
  });
});
