// After a lock and after a log-out no process of the program holds a secret
// of the vault that was open: the memory of the host and of every process
// beneath it (the web processes, the network process) is read and searched
// for the master password, each key and decrypted item texts, in their raw,
// UTF-8 and UTF-16 forms. While the vault is open the same search finds what
// the open vault keeps, so it is not blind. Nothing secret passes through the
// driver (whose commands the host handles): the master password is typed on
// the X keyboard, the page is asked only for what shows no secret, and a
// failed road's window text is not logged (it would pass through the host).
// QUILLOCK_MEMORY_LATE=1 searches again a minute after each close.
import { setTimeout as sleep } from "node:timers/promises";
import { type WebDriver } from "selenium-webdriver";
import { beforeAll, describe, expect, it } from "vitest";
import { CipherKind, deriveMasterKey, encryptCipher, generateRsaKeyPair, newCipher, stretchKey, SymmetricKey } from "../vault_crypto";
import { findInProgram, keyNeedles, type Needle, textNeedles } from "./processMemory";
import { confirm, control, element, fill, openRow, press, windowTest, waitForHeading, waitForNextPage, waitForShell } from "./windowTest";
import { QUICK_PBKDF2, seedRegistration } from "./vaultFixture";

const EMAIL = "memory@example.test";
const PASSWORD = "Probe-master-Qv7Lm2Rk9x";
const VIEWED_ID = "0f0f0f0f-0000-4000-8000-000000000301";
const UNVIEWED_ID = "0f0f0f0f-0000-4000-8000-000000000302";
const VIEWED_PASSWORD = "Probe-viewed-Tz4Wn8Hc3j";
const UNVIEWED_NOTE = "Probe-unviewed-note-Kd6Ys1Fb5p";
const CLOSED_WAIT_MS = 5_000;
const LATE_WAIT_MS = 60_000;

let needles: Needle[] = [];
// What the open vault keeps: its key and its decrypted items. The page uses the
// master password, the master keys and the private key while it opens the vault
// and lets them go; while it is open they are found only where freed memory is
// not yet used again, so only the checks after a close ask for them.
const KEPT_WHILE_OPEN = ["the user key", "the viewed password", "the unviewed note"];

async function fixture() {
  const masterKey = await deriveMasterKey(PASSWORD, EMAIL, QUICK_PBKDF2);
  const stretched = await stretchKey(masterKey);
  const userKey = SymmetricKey.generate();
  const rsa = await generateRsaKeyPair();
  const keys = { userKey, orgKeys: new Map() };
  const viewed = { ...newCipher(CipherKind.Login), id: VIEWED_ID, name: "Viewed login" };
  viewed.login = { ...viewed.login!, username: "viewer", password: VIEWED_PASSWORD, uris: [] };
  const unviewed = { ...newCipher(CipherKind.SecureNote), id: UNVIEWED_ID, name: "Unviewed note", notes: UNVIEWED_NOTE };
  needles = [
    ...textNeedles("the master password", PASSWORD),
    { name: "the master key", bytes: masterKey },
    ...keyNeedles("the stretched master key", stretched.key),
    ...keyNeedles("the user key", userKey.key),
    { name: "the private key", bytes: rsa.privateKey },
    ...textNeedles("the viewed password", VIEWED_PASSWORD),
    ...textNeedles("the unviewed note", UNVIEWED_NOTE),
  ];
  return {
    accounts: [
      {
        register: await seedRegistration({
          email: EMAIL,
          name: "Memory Probe",
          password: PASSWORD,
          kdf: QUICK_PBKDF2,
          masterKey,
          userKey,
          rsa,
        }),
        folders: [],
        ciphers: [
          { id: VIEWED_ID, ...(await encryptCipher(viewed, keys)) },
          { id: UNVIEWED_ID, ...(await encryptCipher(unviewed, keys)) },
        ],
      },
    ],
  };
}

const r = windowTest({ seed: fixture, showFailedWindow: false });

/** Types the master password into the page's focused field on the X keyboard, then Enter. */
async function typeMasterPassword(driver: WebDriver, label: string): Promise<void> {
  await (await control(driver, label).catch(() => element(driver, "input[type=password]"))).click();
  const window = (await r.x.xdotool("search", "--onlyvisible", "--name", "^Quillock$")).split("\n")[0];
  await r.x.xdotool("windowfocus", "--sync", window);
  await r.x.xdotool("type", "--window", window, "--delay", "15", PASSWORD);
  await r.x.xdotool("key", "--window", window, "Return");
}

/** Opens the vault, shows the viewed item's password and waits for it to be shown. */
async function openAndView(driver: WebDriver): Promise<void> {
  await waitForShell(driver);
  await openRow(driver, VIEWED_ID);
  await press(driver, "Show");
  await control(driver, "Hide");
}

function found(): { process: string; found: string[] }[] {
  return findInProgram(r.harness.program()!, needles);
}

/** What any process of the program still holds, `ms` after the vault closed. */
async function heldAfter(ms: number): Promise<{ process: string; found: string[] }[]> {
  await sleep(ms);
  return found().filter((seen) => seen.found.length > 0);
}

describe("a closed vault leaves no secret in memory", () => {
  let driver: WebDriver;
  beforeAll(async () => {
    driver = await r.open();
    await fill(driver, "Email address", EMAIL);
    await press(driver, "Continue");
    await waitForHeading(driver, "Enter your master password");
    await typeMasterPassword(driver, "Master password");
    await openAndView(driver);
  });

  it("finds every secret the open vault keeps", () => {
    const seen = found().flatMap((process) => process.found);
    // In one form at least: the page holds a text in one of its encodings, a key as bytes.
    expect(KEPT_WHILE_OPEN.filter((secret) => !seen.some((name) => name.startsWith(secret)))).toEqual([]);
  });

  it("holds none after a lock", async () => {
    // The lock shows the page started ahead while the vault was open.
    await waitForNextPage(driver);
    await press(driver, "Account");
    await press(driver, "Lock now");
    await waitForHeading(driver, "Your vault is locked");
    expect(await heldAfter(CLOSED_WAIT_MS)).toEqual([]);
    if (process.env.QUILLOCK_MEMORY_LATE === "1") expect(await heldAfter(LATE_WAIT_MS - CLOSED_WAIT_MS)).toEqual([]);
  });

  it("holds none after a log-out", async () => {
    await typeMasterPassword(driver, "Master password");
    await openAndView(driver);
    expect(found().some((process) => process.found.length > 0)).toBe(true);
    await waitForNextPage(driver);
    await press(driver, "Account");
    await press(driver, "Log out");
    await confirm(driver, "Log out");
    await waitForHeading(driver, "Log in to Quillock");
    expect(await heldAfter(CLOSED_WAIT_MS)).toEqual([]);
    if (process.env.QUILLOCK_MEMORY_LATE === "1") expect(await heldAfter(LATE_WAIT_MS - CLOSED_WAIT_MS)).toEqual([]);
    await driver.quit();
  });
}, 600_000);
