// Sends in the real window against the in-memory test server: made, shared,
// changed and deleted through the screens, and opened as their recipient
// would open them, through the server's public access routes with nothing
// but the copied link.
import { createDecipheriv, createHmac, hkdfSync, pbkdf2Sync } from "node:crypto";
import { By, until, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import {
  answerNextFilePick,
  confirm,
  field,
  fill,
  menuEntry,
  pageText,
  press,
  windowTest,
  WAIT_MS,
  waitForHeading,
  waitForText,
} from "./windowTest";
import { EMAIL, PASSWORD, vaultFixture } from "./vaultFixture";

const r = windowTest({ seed: () => vaultFixture(), seedEach: true });

// ---- the recipient ----

interface Recipient {
  accessId: string;
  material: Buffer;
  key: Buffer;
}

/** What the link gives its recipient: the access id and the Send key, derived here on its own. */
function recipientOf(link: string): Recipient {
  const match = new RegExp(`^${r.server.url}/#/send/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]{22})$`).exec(link);
  if (!match) throw new Error(`not a Send link: ${link}`);
  const material = Buffer.from(match[2], "base64url");
  const key = Buffer.from(hkdfSync("sha256", material, Buffer.from("bitwarden-send"), Buffer.from("send"), 64));
  return { accessId: match[1], material, key };
}

function decrypt(key: Buffer, text: string): string {
  const [iv, data] = text
    .slice(2)
    .split("|")
    .map((part) => Buffer.from(part, "base64"));
  const decipher = createDecipheriv("aes-256-cbc", key.subarray(0, 32), iv);
  return Buffer.concat([decipher.update(data), decipher.final()]).toString("utf8");
}

function decryptFile(key: Buffer, bytes: Buffer): string {
  const [iv, mac, data] = [bytes.subarray(1, 17), bytes.subarray(17, 49), bytes.subarray(49)];
  expect(createHmac("sha256", key.subarray(32)).update(iv).update(data).digest()).toEqual(mac);
  const decipher = createDecipheriv("aes-256-cbc", key.subarray(0, 32), iv);
  return Buffer.concat([decipher.update(data), decipher.final()]).toString("utf8");
}

async function post(path: string, body: unknown): Promise<{ status: number; json: any }> {
  const reply = await fetch(r.server.url + path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const text = await reply.text();
  return { status: reply.status, json: text ? JSON.parse(text) : null };
}

/** Opens the Send as its recipient, with the password when one is given. */
function open(recipient: Recipient, password?: string) {
  const hash = password === undefined ? undefined : pbkdf2Sync(password, recipient.material, 100_000, 32, "sha256").toString("base64");
  return post(`/api/sends/access/${recipient.accessId}`, hash === undefined ? {} : { password: hash });
}

// ---- the page ----

/** Sets a select or a date-and-time field the way the page's own input events would. */
async function setValue(driver: WebDriver, label: string, value: string): Promise<void> {
  const element = await field(driver, label);
  await driver.executeScript(
    `const [element, value] = arguments;
     const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
     element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));`,
    element,
    value,
  );
}

async function sendTab(): Promise<WebDriver> {
  const driver = await r.logIn(EMAIL, PASSWORD);
  await (await driver.findElement(By.css('nav a[href="#/send"]'))).click();
  await waitForHeading(driver, "Send");
  return driver;
}

async function newSend(driver: WebDriver, kind: "Text" | "File"): Promise<void> {
  await press(driver, "New Send");
  await menuEntry(driver, kind);
  await waitForHeading(driver, `New ${kind.toLowerCase()} Send`);
}

/** Saves with the header's button and waits for the link the new Send put on the clipboard. */
async function saveNewAndTakeLink(driver: WebDriver): Promise<Recipient> {
  const before = await r.x.clipboardText();
  await (await driver.findElement(By.css('button[type="submit"][form="send-form"]'))).click();
  await waitForText(driver, "Send created and link copied");
  await driver.wait(async () => (await r.x.clipboardText()) !== before, WAIT_MS, "waiting for the link on the clipboard");
  await waitForHeading(driver, "Send");
  return recipientOf(await r.x.clipboardText());
}

async function openSend(driver: WebDriver, name: string): Promise<void> {
  const xpath = `//*[@data-send-id][.//span[normalize-space(.)=${JSON.stringify(name)}]]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS)).click();
  await waitForHeading(driver, "Edit Send");
}

describe("Sends", () => {
  it("creates a text Send whose copied link opens it for its recipient", async () => {
    const driver = await sendTab();
    await waitForText(driver, "No active Sends");
    await newSend(driver, "Text");
    await fill(driver, "Name (required)", "Door code");
    await fill(driver, "Text", "4711, then the blue door");
    await fill(driver, "Password", "knock knock");
    const recipient = await saveNewAndTakeLink(driver);
    await waitForText(driver, "Door code");

    expect((await open(recipient)).status).toBe(401);
    expect((await open(recipient, "wrong")).status).toBe(400);
    const opened = await open(recipient, "knock knock");
    expect(opened.status).toBe(200);
    expect([decrypt(recipient.key, opened.json.name), decrypt(recipient.key, opened.json.text.text)]).toEqual([
      "Door code",
      "4711, then the blue door",
    ]);
    expect(opened.json.creatorIdentifier).toBe(EMAIL);
    await driver.quit();
  });

  it("creates a file Send whose file its recipient downloads", async () => {
    const driver = await sendTab();
    await newSend(driver, "File");
    // Over a few megabytes, so that the upload reaches the host in pieces.
    const line = "the minutes of the meeting\n";
    await answerNextFilePick(driver, "minutes.txt", line, { times: 150_000 });
    await press(driver, "Choose file");
    await waitForText(driver, "minutes.txt");
    const recipient = await saveNewAndTakeLink(driver);

    const opened = await open(recipient);
    expect(decrypt(recipient.key, opened.json.name)).toBe("minutes.txt");
    expect(decrypt(recipient.key, opened.json.file.fileName)).toBe("minutes.txt");
    const access = await post(`/api/sends/${opened.json.id}/access/file/${opened.json.file.id}`, {});
    const bytes = Buffer.from(await (await fetch(access.json.url)).arrayBuffer());
    expect(decryptFile(recipient.key, bytes)).toBe(line.repeat(150_000));
    await driver.quit();
  });

  it("edits a Send, removes its password and deletes it, and the link follows each step", async () => {
    const driver = await sendTab();
    await newSend(driver, "Text");
    await fill(driver, "Name (required)", "Draft");
    await fill(driver, "Text", "first words");
    await fill(driver, "Password", "pw one");
    const recipient = await saveNewAndTakeLink(driver);

    await openSend(driver, "Draft");
    await fill(driver, "Name (required)", "Final");
    await fill(driver, "Text", "last words");
    await press(driver, "Save");
    await waitForText(driver, "Send saved");
    await waitForText(driver, "Final");
    const edited = await open(recipient, "pw one");
    expect([decrypt(recipient.key, edited.json.name), decrypt(recipient.key, edited.json.text.text)]).toEqual(["Final", "last words"]);

    await openSend(driver, "Final");
    await press(driver, "Remove password");
    await confirm(driver, "Remove");
    await waitForText(driver, "Password removed");
    expect((await open(recipient)).status).toBe(200);

    await press(driver, "Delete");
    await confirm(driver, "Delete");
    await waitForText(driver, "Send deleted");
    await waitForText(driver, "No active Sends");
    expect((await open(recipient)).status).toBe(404);
    await driver.quit();
  });

  it("removes a file Send whose upload the server refuses midway, with the plain message", async () => {
    const driver = await sendTab();
    await newSend(driver, "File");
    // Many chunks, so that the refusal comes while the file travels.
    const line = "a line of the large report\n";
    await answerNextFilePick(driver, "report.txt", line, { times: 800_000 });
    await press(driver, "Choose file");
    await waitForText(driver, "report.txt");
    r.server.control.addFault({ method: "POST", path: "/api/sends/*/file/*", answer: "status", status: 413, early: true });
    await (await driver.findElement(By.css('button[type="submit"][form="send-form"]'))).click();
    await waitForText(driver, "so no Send was created.");
    expect(await pageText(driver)).toMatch(/The file could not be uploaded \(.+\), so no Send was created\./);
    // The Send made before the upload was deleted again, and none is listed.
    const named = (path: string) =>
      path.replace(/^\/api\/sends\/[^/]+\/file\/[^/]+$/, "/api/sends/<id>/file/<id>").replace(/^\/api\/sends\/[^/]+$/, "/api/sends/<id>");
    const calls = r.server.control.requests().map((q) => `${q.method} ${named(q.path)}`);
    expect(calls).toEqual(expect.arrayContaining(["POST /api/sends/file/v2", "POST /api/sends/<id>/file/<id>", "DELETE /api/sends/<id>"]));
    await driver.wait(async () => (await driver.findElements(By.css("[data-send-id]"))).length === 0, WAIT_MS, "waiting for an empty list");
    await driver.quit();
  });

  it("shows the server's refusal of a deletion date 40 days ahead", async () => {
    const driver = await sendTab();
    await newSend(driver, "Text");
    await fill(driver, "Name (required)", "Too late");
    await fill(driver, "Text", "words");
    await setValue(driver, "Deletion date", "custom");
    const local = await driver.executeScript<string>(
      `const d = new Date(Date.now() + 40 * 86400000), p = (n) => String(n).padStart(2, "0");
       return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate()) + "T" + p(d.getHours()) + ":" + p(d.getMinutes());`,
    );
    await setValue(driver, "Custom deletion date", local);
    await (await driver.findElement(By.css('button[type="submit"][form="send-form"]'))).click();
    await waitForText(driver, "You cannot have a Send with a deletion date that far into the future.");
    await waitForHeading(driver, "New text Send");
    await driver.quit();
  });
});
