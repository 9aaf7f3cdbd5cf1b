// Sharing through an organisation, in two real windows against the in-memory
// test server: the owner's and the member's, each with its own account.
import { By, until, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import {
  confirm,
  fill,
  logInThroughScreens,
  menuEntry,
  openApp,
  openRow,
  pageText,
  press,
  windowTest,
  routePath,
  WAIT_MS,
  waitForHeading,
  waitForText,
} from "./windowTest";
import { QUICK_PBKDF2, seedRegistration } from "./vaultFixture";
import {
  CipherKind,
  deriveMasterKey,
  encryptCipher,
  generateRsaKeyPair,
  newCipher,
  publicKeyFromPrivate,
  SymmetricKey,
} from "../vault_crypto";
import { decryptPrivateKey, userKeyFromPassword } from "../account_flows";
import { fingerprintPhrase } from "../settings_screens/fingerprintPhrase";

const PASSWORD = "Copper-Lantern-Meadow-19";
const OWNER = "owner@orgs.test";
const MEMBER = "member@orgs.test";
const SHARED_ID = "0f0f0f0f-0000-4000-8000-0000000002a1";
const SHARED_NAME = "Team wiki";

async function registration(email: string, name: string) {
  const masterKey = await deriveMasterKey(PASSWORD, email, QUICK_PBKDF2);
  const userKey = SymmetricKey.generate();
  const rsa = await generateRsaKeyPair();
  return { userKey, register: await seedRegistration({ email, name, password: PASSWORD, kdf: QUICK_PBKDF2, masterKey, userKey, rsa }) };
}

/** Two registered accounts; the owner-to-be has one personal login to share. */
async function twoAccounts() {
  const owner = await registration(OWNER, "Olive Owner");
  const member = await registration(MEMBER, "Mo Member");
  const login = { ...newCipher(CipherKind.Login), id: SHARED_ID, name: SHARED_NAME };
  login.login = { ...login.login!, username: "wiki-admin", password: "wiki-password-1" };
  const cipher = { id: SHARED_ID, ...(await encryptCipher(login, { userKey: owner.userKey, orgKeys: new Map() })) };
  return { accounts: [{ register: owner.register, ciphers: [cipher] }, { register: member.register }] };
}

// The owner's desktop and the member's, each with its own window.
const r = windowTest({ seed: twoAccounts, seedEach: true, desks: 2 });

// ---- page helpers ----

const topDialog = `(//*[@role="dialog"])[last()]`;

async function tickInDialog(driver: WebDriver, label: string): Promise<void> {
  const xpath = `${topDialog}//label[normalize-space(.)=${JSON.stringify(label)}]`;
  await (await driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for the tick "${label}"`)).click();
}

async function dialogText(driver: WebDriver): Promise<string> {
  return (await driver.wait(until.elementLocated(By.xpath(topDialog)), WAIT_MS)).getText();
}

/** The text of one member's line on the organisation page. */
async function memberLine(driver: WebDriver, email: string): Promise<string> {
  return driver.executeScript<string>(
    `return [...document.querySelectorAll("[data-member-id]")].find((e) => e.innerText.includes(${JSON.stringify(email)}))?.innerText ?? ""`,
  );
}

async function memberButton(driver: WebDriver, email: string, label: string) {
  const xpath = `//*[@data-member-id][.//*[normalize-space(.)=${JSON.stringify(email)}]]//button[@aria-label=${JSON.stringify(label)} or normalize-space(.)=${JSON.stringify(label)}]`;
  return driver.wait(until.elementLocated(By.xpath(xpath)), WAIT_MS, `waiting for "${label}" of ${email}`);
}

const hasRow = (driver: WebDriver, id: string) =>
  driver.executeScript<boolean>(`return !!document.querySelector(${JSON.stringify(`[data-item-id="${id}"]`)})`);

/** Syncs from the vault screen's button and waits for the result. */
async function syncVault(driver: WebDriver): Promise<void> {
  await driver.executeScript(
    `document.querySelectorAll('[role="status"], [role="alert"]').forEach((e) => e.setAttribute("data-seen", ""))`,
  );
  await press(driver, "Sync");
  await waitForText(driver, "Vault synced");
}

/**
 * The phrase the member reads under "Account fingerprint phrase" in their own
 * settings, made the same way from the account their window holds: its
 * private key, opened with the master password, gives the public key.
 */
async function ownPhraseOf(driver: WebDriver): Promise<string> {
  const stored = await driver.executeScript<string>(`return JSON.stringify({
      accounts: JSON.parse(localStorage.getItem("qk.accounts") ?? "{}"),
      active: localStorage.getItem("qk.activeUserId") })`);
  const { accounts, active } = JSON.parse(stored);
  const record = accounts[active];
  const { userKey } = await userKeyFromPassword(record, PASSWORD);
  const encrypted = record.sync?.profile?.privateKey || record.encPrivateKey;
  const privateKey = await decryptPrivateKey(encrypted, userKey);
  if (!privateKey) throw new Error("the member's private key does not open");
  return (await fingerprintPhrase(record.userId, await publicKeyFromPrivate(privateKey))).join("-");
}

describe("an organisation shared between two accounts", () => {
  it("creates, invites, confirms after the fingerprint check, shares an item and takes it back", async () => {
    const [ownerDesk, memberDesk] = r.desks;
    const owner = await openApp(ownerDesk, r.server.url);
    await logInThroughScreens(owner, OWNER, PASSWORD);
    const member = await openApp(memberDesk, r.server.url);
    await logInThroughScreens(member, MEMBER, PASSWORD);

    // The owner creates the organisation with its first collection, then a second one.
    await press(owner, "Create organization");
    await waitForHeading(owner, "Vaults & organizations");
    await waitForText(owner, "No organizations yet");
    await press(owner, "New");
    await fill(owner, "Organization name", "Acme");
    await confirm(owner, "Create organization");
    await waitForHeading(owner, "Acme");
    const orgId = (await routePath(owner)).split("/").pop()!;
    await waitForText(owner, "Default collection");
    await press(owner, "New");
    await fill(owner, "Name", "Engineering");
    await confirm(owner, "Save");
    await waitForText(owner, "Collection saved");
    await waitForText(owner, "Engineering");

    // The invited account exists and the server sends no mail: it is accepted at once.
    await press(owner, "Invite");
    await fill(owner, "Email addresses", MEMBER);
    await tickInDialog(owner, "Engineering");
    await confirm(owner, "Invite");
    await waitForText(owner, "1 member(s) invited");
    await owner.wait(async () => (await memberLine(owner, MEMBER)).includes("Needs confirmation"), WAIT_MS);

    // The phrase offered for comparison is the one the member sees for their own account.
    const memberPhrase = await ownPhraseOf(member);
    expect(memberPhrase.split("-")).toHaveLength(5);
    await (await memberButton(owner, MEMBER, "Confirm")).click();
    await owner.wait(async () => (await dialogText(owner)).includes(memberPhrase), WAIT_MS, "waiting for the member's phrase");
    expect(await dialogText(owner)).toContain(MEMBER);
    await confirm(owner, "Confirm");
    await waitForText(owner, `${MEMBER} confirmed`);
    await owner.wait(async () => !(await memberLine(owner, MEMBER)).includes("Needs confirmation"), WAIT_MS);

    // The owner moves a personal login into the collection.
    await (await owner.findElement(By.css('nav a[href="#/vault"]'))).click();
    await openRow(owner, SHARED_ID);
    await waitForText(owner, "wiki-admin");
    await press(owner, "Options");
    await menuEntry(owner, "Move to organization");
    await tickInDialog(owner, "Engineering");
    await confirm(owner, "Move");
    await waitForText(owner, `${SHARED_NAME} moved to Acme`);

    // The member sees it after a sync and opens it with the organisation key.
    await syncVault(member);
    await member.wait(async () => hasRow(member, SHARED_ID), WAIT_MS, "waiting for the shared item");
    await openRow(member, SHARED_ID);
    await waitForText(member, "wiki-admin");
    expect(await pageText(member)).toContain(SHARED_NAME);

    // The owner removes the member, and the item leaves the member's vault.
    await press(owner, "Manage organizations");
    await (await owner.wait(until.elementLocated(By.xpath(`//*[@role="button"][.//span[normalize-space(.)="Acme"]]`)), WAIT_MS)).click();
    expect(await routePath(owner)).toBe(`/settings/organizations/${orgId}`);
    await (await memberButton(owner, MEMBER, "Remove member")).click();
    await owner.wait(async () => (await dialogText(owner)).includes(`Remove ${MEMBER} from Acme?`), WAIT_MS, "waiting for the question");
    await confirm(owner, "Remove");
    await waitForText(owner, "Member removed");
    await owner.wait(async () => (await memberLine(owner, MEMBER)) === "", WAIT_MS);

    await (await member.findElement(By.css('nav a[href="#/vault"]'))).click();
    await syncVault(member);
    await member.wait(async () => !(await hasRow(member, SHARED_ID)), WAIT_MS, "waiting for the shared item to go");
    expect(await pageText(member)).not.toContain(SHARED_NAME);

    await owner.quit();
    await member.quit();
  });
});
