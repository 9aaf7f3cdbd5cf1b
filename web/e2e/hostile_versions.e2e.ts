// A server broken into answers a sync with less than this window already
// holds: an old or garbage wrap of the user key, an item's protections turned
// off, its kind or its version changed. The window keeps what it held, says
// so, and its next save writes what the user sees. Each road plants a secret
// and searches the server's request log for it.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { WRAP_REFUSED_MESSAGE } from "../app_state/heldOverSync";
import { FieldKind } from "../vault_crypto";
import { otherClient } from "./otherClient";
import {
  confirm,
  element,
  enterCredentials,
  fill,
  go,
  openRow,
  openSettings,
  pageText,
  press,
  windowTest,
  submitForError,
  valueOf,
  WAIT_MS,
  waitForHeading,
  waitForShell,
  waitForText,
  syncFromVaultScreen,
} from "./windowTest";
import { EMAIL, ID, PASSWORD, vaultFixture } from "./vaultFixture";

const r = windowTest({ seed: () => vaultFixture(), seedEach: true, noRateLimit: true });
const LOCKED = "Your vault is locked";
const NEXT_PASSWORD = "Meadow-Lantern-Quiet-82";

/** An answer as the wire has it. */
type Json = any;

/** What the next sync answer holds, as it left the server. */
function nextSyncAnswer(): Promise<Json> {
  return new Promise((taken) =>
    r.server.control.addRewrite({
      method: "GET",
      path: "/api/sync",
      count: 1,
      rewrite: (reply) => {
        taken(JSON.parse(reply.body.toString("utf8")));
        return reply;
      },
    }),
  );
}

/** No request the window made carries any of the secrets, in any part. */
function sentNone(...secrets: string[]): void {
  for (const request of r.server.control.requests()) {
    const text = `${request.path} ${JSON.stringify(request.headers)} ${request.body}`;
    for (const secret of secrets) expect(text, `${request.method} ${request.path}`).not.toContain(secret);
  }
}

const shows = async (driver: WebDriver, text: string) => (await pageText(driver)).includes(text);

/** Syncs from the server; gives whether the window told `notice` as the sync ended. */
async function sync(driver: WebDriver, notice?: string): Promise<boolean> {
  await go(driver, "/vault");
  await syncFromVaultScreen(driver);
  return notice === undefined || shows(driver, notice);
}

async function lockNow(driver: WebDriver): Promise<void> {
  await press(driver, "Account");
  await press(driver, "Lock now");
  await waitForHeading(driver, LOCKED);
}

async function editAndSave(driver: WebDriver, id: string, notes: string): Promise<Json> {
  await go(driver, `/vault/${id}/edit`);
  await fill(driver, "Notes", notes);
  r.server.control.clearRequests();
  await (await driver.findElement(By.xpath(`//form//button[@type="submit"][normalize-space(.)="Save"]`))).click();
  await waitForText(driver, "Item saved");
  const update = r.server.control.requests().find((request) => request.method === "PUT" && request.path === `/api/ciphers/${id}`);
  expect(update).toBeDefined();
  return JSON.parse(update!.body);
}

async function answerReprompt(driver: WebDriver): Promise<void> {
  await (await element(driver, '[role="dialog"] input[type="password"]')).sendKeys(PASSWORD + Key.ENTER);
  await driver.wait(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, WAIT_MS);
}

describe("the wrap of the user key", () => {
  it("an old one replayed after a change of password here: the new password unlocks, the old one does not, and the user is told", async () => {
    const before = nextSyncAnswer();
    const driver = await r.openVault();
    const oldWrap = (await before).profile.key;
    await openSettings(driver);
    await press(driver, "Change master password");
    await fill(driver, "Current master password", PASSWORD);
    await fill(driver, "New master password", NEXT_PASSWORD);
    await fill(driver, "Confirm new master password", NEXT_PASSWORD);
    await confirm(driver, "Change master password");
    await waitForText(driver, "Master password changed. Please log in again.");
    await enterCredentials(driver, EMAIL, NEXT_PASSWORD);
    await waitForShell(driver);
    await element(driver, `[data-item-id="${ID.bank}"]`);

    r.server.control.hostile("serve-profile-key", { key: oldWrap });
    const told = await sync(driver, WRAP_REFUSED_MESSAGE);
    await lockNow(driver);
    await submitForError(driver, "Master password", PASSWORD, "Invalid master password");
    await fill(driver, "Master password", NEXT_PASSWORD + Key.ENTER);
    await element(driver, `[data-item-id="${ID.bank}"]`);
    expect(told).toBe(true);
    sentNone(PASSWORD, NEXT_PASSWORD);
    await driver.quit();
  });

  it("garbage: the right password still opens the vault held here", async () => {
    const driver = await r.openVault();
    r.server.control.hostile("serve-profile-key", { key: "2.AAAAAAAAAAAAAAAAAAAAAA==|AAAA|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" });
    const told = await sync(driver, WRAP_REFUSED_MESSAGE);
    await lockNow(driver);
    await fill(driver, "Master password", PASSWORD + Key.ENTER);
    await element(driver, `[data-item-id="${ID.bank}"]`);
    expect(told).toBe(true);
    sentNone(PASSWORD);
    await driver.quit();
  });

  it("a change of password on another device ends this session, and the new password logs in here", async () => {
    const driver = await r.openVault();
    const other = await otherClient(r.server.url, EMAIL, PASSWORD);
    await other.changePassword(NEXT_PASSWORD);
    await press(driver, "Sync");
    await waitForHeading(driver, "Log in to Quillock");
    await enterCredentials(driver, EMAIL, NEXT_PASSWORD);
    await element(driver, `[data-item-id="${ID.bank}"]`);
    await lockNow(driver);
    await submitForError(driver, "Master password", PASSWORD, "Invalid master password");
    await fill(driver, "Master password", NEXT_PASSWORD + Key.ENTER);
    await element(driver, `[data-item-id="${ID.bank}"]`);
    sentNone(PASSWORD, NEXT_PASSWORD);
    await driver.quit();
  });
});

describe("an item the server would weaken", () => {
  it("a re-prompt turned off still asks, and a save of the notes alone keeps it on", async () => {
    const driver = await r.openVault();
    r.server.control.hostile("set-reprompt", { cipherId: ID.guarded, reprompt: 0 });
    const told = await sync(driver, 'The server turned off the master password re-prompt of "Guarded"');
    await openRow(driver, ID.guarded);
    await answerReprompt(driver);
    await waitForText(driver, "careful");
    expect((await editAndSave(driver, ID.guarded, "only the notes")).reprompt).toBe(1);
    expect(told).toBe(true);
    sentNone("guarded-pw", PASSWORD);
    await driver.quit();
  });

  it("a hidden field re-typed as text stays hidden", async () => {
    const SECRET = "4711-secret-pin";
    const other = await otherClient(r.server.url, EMAIL, PASSWORD);
    await other.edit(ID.note, (item) => ({ ...item, fields: [{ name: "PIN", value: SECRET, type: FieldKind.Hidden, linkedId: null }] }));
    const driver = await r.openVault();
    r.server.control.hostile("retype-field", { cipherId: ID.note, index: 0, type: FieldKind.Text });
    const told = await sync(driver, 'The server showed a hidden field of "Wi-Fi" in clear');
    await openRow(driver, ID.note);
    await waitForText(driver, "PIN");
    expect(await pageText(driver)).not.toContain(SECRET);
    expect((await editAndSave(driver, ID.note, "only the notes")).fields[0].type).toBe(FieldKind.Hidden);
    expect(told).toBe(true);
    sentNone(SECRET, PASSWORD);
    await driver.quit();
  });

  it("a login re-typed as a note stays a login, and a save keeps its login", async () => {
    const driver = await r.openVault();
    r.server.control.hostile("retype-item", { cipherId: ID.bank, type: 2 });
    const told = await sync(driver, 'The server changed the kind of "Bank"');
    const sent = await editAndSave(driver, ID.bank, "only the notes");
    expect(sent).toMatchObject({ type: 1, login: { username: expect.any(String), password: expect.any(String) } });
    await openRow(driver, ID.bank);
    await waitForText(driver, "saver");
    expect(told).toBe(true);
    r.server.control.clearHostile();
    const other = await otherClient(r.server.url, EMAIL, PASSWORD);
    expect((await other.item(ID.bank)).login).toMatchObject({ username: "saver", password: "Never-Breached-9!" });
    sentNone("Never-Breached-9!", PASSWORD);
    await driver.quit();
  });

  it("an older version served again: the newer copy stays, the user is told, and a save keeps it and its history", async () => {
    const NEWER = "Newer-Secret-7!";
    const before = nextSyncAnswer();
    const driver = await r.openVault();
    const older = (await before).ciphers.find((item: Json) => item.id === ID.bank);
    const other = await otherClient(r.server.url, EMAIL, PASSWORD);
    r.server.control.advanceTime(5_000);
    await other.edit(ID.bank, (item) => ({ ...item, login: { ...item.login!, password: NEWER } }));
    await sync(driver);

    r.server.control.hostile("serve-older-item", { item: older });
    const told = await sync(driver, 'The server sent an older version of "Bank". The newer copy on this device is kept.');
    await go(driver, `/vault/${ID.bank}/edit`);
    expect(await valueOf(driver, "Password")).toBe(NEWER);
    await editAndSave(driver, ID.bank, "only the notes");
    r.server.control.clearHostile();
    const stored = await other.item(ID.bank);
    expect(stored.login!.password).toBe(NEWER);
    expect(stored.passwordHistory.map((entry) => entry.password)).toEqual(["Never-Breached-9!"]);
    expect(told).toBe(true);
    sentNone(NEWER, PASSWORD);
    await driver.quit();
  });
});
