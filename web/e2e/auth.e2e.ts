// Logging in, two-step verification, locking and accounts in the real window
// against the in-memory test server: one road per test.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpsServer } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { inPage, screenshot } from "./harness";
import {
  confirm,
  enterCredentials,
  field,
  fill,
  heading,
  logInThroughScreens,
  openApp,
  pageText,
  press,
  restartPage,
  windowTest,
  routePath,
  setPinInSettings,
  submitForError,
  waitForHeading,
  waitForReady,
  waitForShell,
  WAIT_MS,
  waitForText,
} from "./windowTest";
import { QUICK_PBKDF2 } from "./vaultFixture";
import { deriveMasterKey, hashMasterPassword } from "../vault_crypto";

const PASSWORD = "Lamplight-Orchard-47";
const AUTHENTICATOR_SECRET = "JBSWY3DPEHPK3PXP";
const LOCKED = "Your vault is locked";

// Every test logs in from the same address, many more times a minute than the server's limit allows one person.
const r = windowTest({ noRateLimit: true });

const open = (settings: Record<string, unknown> = {}) => r.open(settings);

/** An account made with the client's key flow; each test has its own address. */
const account = (email: string, kdf = QUICK_PBKDF2, name = "") => r.account(email, PASSWORD, { kdf, name });

describe("registering and logging in", () => {
  it.each([
    ["PBKDF2 SHA-256 (600,000 iterations)", "new.pbkdf2@example.test", { kdf: 0, kdfIterations: 600_000 }],
    [
      "Argon2id (3 iterations, 64 MiB, 4 threads)",
      "new.argon2@example.test",
      { kdf: 1, kdfIterations: 3, kdfMemory: 64, kdfParallelism: 4 },
    ],
  ])("registers through the screen with %s, then logs in with the new account", async (choice, email, kdf) => {
    const page = await open();
    await press(page, "Create account");
    await waitForHeading(page, "Create account");
    await fill(page, "Email address", email);
    await fill(page, "Name", "New User");
    await fill(page, "Master password", PASSWORD);
    await fill(page, "Confirm master password", PASSWORD);
    const select = await page.findElement(By.xpath(`//select[@id=//label[normalize-space(.)="Key derivation function"]/@for]`));
    await (await select.findElement(By.xpath(`option[normalize-space(.)=${JSON.stringify(choice)}]`))).click();
    await press(page, "Create account");
    await waitForText(page, "Your new account has been created! You may now log in.");
    const sent = r.server.control
      .requests()
      .filter((request) => request.path === "/identity/accounts/register")
      .map((request) => JSON.parse(request.body) as Record<string, unknown>)
      .find((body) => body.email === email);
    expect(sent).toMatchObject(kdf);
    // Node has no Web Workers, so its Argon2id is hash-wasm's: the window's lane workers are held to it.
    const expectedHash = await hashMasterPassword(PASSWORD, await deriveMasterKey(PASSWORD, email, kdf), 1);
    expect(sent?.masterPasswordHash).toBe(expectedHash);
    await waitForHeading(page, "Log in to Quillock");
    expect(await (await field(page, "Email address")).getAttribute("value")).toBe(email);
    await press(page, "Continue");
    await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    await waitForShell(page);
    expect(await routePath(page)).toBe("/vault");
    await page.quit();
  });

  it("a refused registration holds the focus in its message", async () => {
    const email = await account("taken@example.test");
    const page = await open();
    await press(page, "Create account");
    await waitForHeading(page, "Create account");
    await fill(page, "Email address", email);
    await fill(page, "Master password", PASSWORD);
    await fill(page, "Confirm master password", PASSWORD + Key.ENTER);
    await waitForText(page, "Registration not allowed or user already exists");
    const holder = await page.executeScript<string>("return document.activeElement.innerText");
    expect(holder).toContain("Registration not allowed or user already exists");
    await page.quit();
  });

  it("a wrong master password shows the server's message and stays on the step", async () => {
    const email = await account("typo@example.test");
    const page = await open();
    await enterCredentials(page, email, "not the password");
    await waitForText(page, "Username or password is incorrect");
    await waitForHeading(page, "Enter your master password");
    // Selected for retyping, as the lock screen does: the next keys replace it.
    const selection = await page.executeScript<[string, number, number, number]>(
      `const f = document.activeElement; return [f.id, f.selectionStart, f.selectionEnd, f.value.length]`,
    );
    expect(selection).toEqual([await (await field(page, "Master password")).getAttribute("id"), 0, 16, 16]);
    await page.actions().sendKeys(PASSWORD, Key.ENTER).perform();
    await waitForShell(page);
    await page.quit();
  });

  it("a server whose certificate is self-signed is named as the server's problem, not as a wrong password", async () => {
    const server = await selfSignedServer();
    try {
      const page = await openApp(r.harness, server.url);
      await enterCredentials(page, "ada@example.test", PASSWORD);
      const told = `The server ${server.url} has a certificate that is not trusted: it is self-signed. Quillock trusts only the public root certificates built into it.`;
      await waitForText(page, told);
      expect(await pageText(page)).toContain("SSL certificate problem: self-signed certificate");
      // Above the form, with the password left as typed and not marked wrong.
      const shown = await page.executeScript<{ first: boolean; invalid: string | null; value: string }>(`
        const alert = [...document.querySelectorAll('[role="alert"]')].find((e) => e.innerText.includes("not trusted"));
        const input = document.querySelector('input[type="password"]');
        return { first: alert.closest("form").firstElementChild === alert, invalid: input.getAttribute("aria-invalid"), value: input.value };`);
      expect(shown).toEqual({ first: true, invalid: null, value: PASSWORD });
      await page.quit();
    } finally {
      await server.close();
    }
  });
});

/** An https server on this machine whose certificate is its own, made for this run. */
async function selfSignedServer(): Promise<{ url: string; close(): Promise<void> }> {
  const dir = mkdtempSync(join(tmpdir(), "quillock-self-signed-"));
  execFileSync(
    "openssl",
    [
      ...["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"],
      ...[
        "-keyout",
        join(dir, "key.pem"),
        "-out",
        join(dir, "cert.pem"),
        "-subj",
        "/CN=127.0.0.1",
        "-addext",
        "subjectAltName=IP:127.0.0.1",
      ],
    ],
    { stdio: "ignore" },
  );
  const server = createHttpsServer(
    { key: readFileSync(join(dir, "key.pem")), cert: readFileSync(join(dir, "cert.pem")) },
    (_request, response) => response.end("{}"),
  );
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `https://127.0.0.1:${port}`,
    close: async () => {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Ticks the checkbox whose label reads so. */
async function tick(page: WebDriver, label: string): Promise<void> {
  const box = await page.findElement(By.xpath(`//label[normalize-space(.)=${JSON.stringify(label)}]/input[@type="checkbox"]`));
  if (!(await box.isSelected())) await box.click();
}

async function accountMenu(page: WebDriver, entry: string): Promise<void> {
  await press(page, "Account");
  await press(page, entry);
}

async function menuEntries(page: WebDriver): Promise<string[]> {
  await press(page, "Account");
  const entries = await page.executeScript<string[]>(
    `return [...document.querySelectorAll('[role="menuitem"]')].map((e) => e.innerText.trim())`,
  );
  await page.actions().sendKeys(Key.ESCAPE).perform();
  return entries;
}

async function enterCode(page: WebDriver, code: string): Promise<void> {
  await fill(page, "Verification code", code);
  await press(page, "Continue");
}

/** An account with the authenticator turned on, its login gone as far as the code step. */
async function atAuthenticatorStep(address: string): Promise<{ page: WebDriver; email: string }> {
  const email = await account(address);
  r.server.control.setAuthenticatorSecret(email, AUTHENTICATOR_SECRET);
  const page = await open();
  await enterCredentials(page, email, PASSWORD);
  await waitForHeading(page, "Authenticator app");
  return { page, email };
}

describe("two-step login", () => {
  it("asks for the authenticator code and logs in with it", async () => {
    const { page, email } = await atAuthenticatorStep("authenticator@example.test");
    await enterCode(page, r.server.control.totpCode(email).replace(/(\d{3})/, "$1 "));
    await waitForShell(page);
    await page.quit();
  });

  it("sends the e-mail code at once when e-mail is the only method", async () => {
    const email = await account("mailed@example.test");
    r.server.control.setEmailTwoFactor(email, true);
    const page = await open();
    await enterCredentials(page, email, PASSWORD);
    await waitForHeading(page, "Email");
    await waitForText(page, "Verification email sent");
    await enterCode(page, r.server.control.lastEmailCode(email)!);
    await waitForShell(page);
    await page.quit();
  });

  it("a wrong code shows the server's message, and the right one then logs in", async () => {
    const { page, email } = await atAuthenticatorStep("wrong.code@example.test");
    const right = r.server.control.totpCode(email);
    const wrong = right
      .split("")
      .map((digit) => String((Number(digit) + 5) % 10))
      .join("");
    await enterCode(page, wrong);
    await waitForText(page, "Invalid TOTP code");
    expect(await heading(page)).toBe("Authenticator app");
    await enterCode(page, right);
    await waitForShell(page);
    await page.quit();
  });

  it('with "Remember me" the next login skips the code', async () => {
    const { page, email } = await atAuthenticatorStep("remembered@example.test");
    await tick(page, "Remember me");
    await enterCode(page, r.server.control.totpCode(email));
    await waitForShell(page);

    await accountMenu(page, "Log out");
    await confirm(page, "Log out");
    await enterCredentials(page, email, PASSWORD);
    await waitForShell(page);
    await page.quit();
  });
});

describe("locking", () => {
  it("locks from the account menu and unlocks with the master password on the same screen", async () => {
    const email = await account("locker@example.test");
    const page = await open();
    await logInThroughScreens(page, email, PASSWORD);
    await page.executeScript(`location.hash = "#/generator"`);
    await accountMenu(page, "Lock now");
    await waitForHeading(page, LOCKED);
    expect(await pageText(page)).toContain("Verify your master password to continue.");
    expect(await routePath(page)).toBe("/generator");

    await submitForError(page, "Master password", "not the password", "Invalid master password");
    await fill(page, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(page);
    expect(await routePath(page)).toBe("/generator");
    await page.quit();
  });

  it("unlocks by PIN after four wrong ones, and logs out at the fifth", async () => {
    const email = await account("pin@example.test");
    const page = await open({ pinLockOnRestart: false });
    await logInThroughScreens(page, email, PASSWORD);
    await setPinInSettings(page, "2468", false);
    // The settings screen has a "Lock now" row of its own; the road locks from the account menu.
    await page.executeScript(`location.hash = "#/vault"`);
    await restartPage(page);
    await waitForHeading(page, LOCKED);
    await waitForText(page, "Verify your PIN to continue.");

    for (let attempt = 1; attempt <= 4; attempt++) await submitForError(page, "PIN", "1111", "Invalid PIN");
    await fill(page, "PIN", "2468" + Key.ENTER);
    await waitForShell(page);

    // A new lock screen counts again from nothing; the fifth wrong PIN logs out.
    await accountMenu(page, "Lock now");
    await waitForText(page, "Verify your PIN to continue.");
    for (let attempt = 1; attempt <= 4; attempt++) await submitForError(page, "PIN", "1111", "Invalid PIN");
    // With the address remembered the log-in's field is filled, so nothing but the lost focus brings the keys to it.
    await page.executeScript(`localStorage.setItem("qk.rememberedEmail", ${JSON.stringify(email)})`);
    await fill(page, "PIN", "1111" + Key.ENTER);
    await waitForText(page, "Too many invalid PIN attempts. Logging out.");
    await waitForHeading(page, "Log in to Quillock");
    // The PIN field went with the lock screen: the log-in's first field takes the keys.
    const emailId = await (await field(page, "Email address")).getAttribute("id");
    await page.wait(async () => (await page.executeScript<string>("return document.activeElement.id")) === emailId, WAIT_MS);
    await page.quit();
  });

  it('"Immediately" locks the moment the window is hidden', async () => {
    const email = await account("immediate@example.test");
    const page = await open({ vaultTimeout: 0 });
    await logInThroughScreens(page, email, PASSWORD);
    await r.x.hideWindowOnce(page);
    await waitForHeading(page, LOCKED);
    await page.quit();
  });

  it('"Never" unlocks by itself when the program starts again', async () => {
    const email = await account("never@example.test");
    const first = await open({ vaultTimeout: -2 });
    await logInThroughScreens(first, email, PASSWORD);
    await first.quit();

    const page = await r.harness.launch();
    await waitForReady(page);
    await waitForShell(page);
    expect(await routePath(page)).toBe("/vault");
    await page.quit();
  });
});

describe("accounts", () => {
  it("keeps three accounts side by side and switches between them", async () => {
    const [first, second, third] = [
      await account("first@example.test", QUICK_PBKDF2, "First Person"),
      await account("second@example.test"),
      await account("third@example.test"),
    ];
    const page = await open();
    await logInThroughScreens(page, first, PASSWORD);
    for (const next of [second, third]) {
      await accountMenu(page, "Add account");
      await waitForHeading(page, "Add account");
      expect(await (await field(page, "Email address")).getAttribute("value")).toBe("");
      await fill(page, "Email address", next);
      await press(page, "Continue");
      await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
      await waitForShell(page);
    }
    expect(await menuEntries(page)).toEqual([
      `✓ ${third}`,
      `${first} (locked)`,
      `${second} (locked)`,
      "Add account",
      "Sync now",
      "Lock now",
      "Log out",
    ]);

    await accountMenu(page, `${first} (locked)`);
    await waitForHeading(page, LOCKED);
    await waitForText(page, "First Person");
    expect(await pageText(page)).toMatch(/switch account/i);

    // From the lock screen to the next one, and in.
    await (await page.findElement(By.xpath(`//section//button[contains(., ${JSON.stringify(second)})]`))).click();
    await driverWaitForLockedAs(page, second);
    await fill(page, "Master password", PASSWORD + Key.ENTER);
    await waitForShell(page);
    expect((await menuEntries(page))[0]).toBe(`✓ ${second}`);
    await page.quit();
  });

  it("logs out from the account menu only once confirmed", async () => {
    const email = await account("leaver@example.test");
    const page = await open();
    await logInThroughScreens(page, email, PASSWORD);
    await accountMenu(page, "Log out");
    await waitForText(page, "Are you sure you want to log out?");
    await confirm(page, "Cancel");
    await page.wait(async () => !(await pageText(page)).includes("Are you sure you want to log out?"), 10_000);
    await waitForShell(page);

    await accountMenu(page, "Log out");
    await confirm(page, "Log out");
    await waitForHeading(page, "Log in to Quillock");
    expect(await routePath(page)).toBe("/login");
    await page.quit();
  });
});

const ARTIFACTS = join(import.meta.dirname, "artifacts");
const WIDTHS = [360, 768, 1180];

/** Resizes the window to each width in turn and keeps a picture of the page at each. */
async function pictureAtEachWidth(page: WebDriver, name: string): Promise<void> {
  mkdirSync(ARTIFACTS, { recursive: true });
  for (const width of WIDTHS) {
    await page.manage().window().setRect({ width, height: 820 });
    await page.wait(async () => (await page.executeScript<number>("return window.innerWidth")) === width, 10_000, `resizing to ${width}`);
    // Two frames, so the layout of the new width has been painted.
    await inPage(page, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    writeFileSync(join(ARTIFACTS, `${name}-${width}.png`), await screenshot(page), "base64");
  }
}

describe("how the screens look", () => {
  it.each(["dark", "light"])("pictures the login, shell and lock screens in the %s theme at each width", async (theme) => {
    const email = await account(`looks.${theme}@example.test`, QUICK_PBKDF2, "Robin Quill");
    const page = await open({ theme });
    await waitForHeading(page, "Log in to Quillock");
    expect(await page.executeScript("return document.documentElement.classList.contains('dark')")).toBe(theme === "dark");
    await pictureAtEachWidth(page, `login-${theme}`);
    await logInThroughScreens(page, email, PASSWORD);
    await pictureAtEachWidth(page, `shell-${theme}`);
    await accountMenu(page, "Lock now");
    await waitForHeading(page, LOCKED);
    await pictureAtEachWidth(page, `lock-${theme}`);
    await page.quit();
  });
});

async function driverWaitForLockedAs(page: WebDriver, email: string): Promise<void> {
  await page.wait(
    async () => {
      const text = await pageText(page);
      return text.includes(LOCKED) && text.includes(`${email} · http://127.0.0.1`);
    },
    10_000,
    `waiting for the lock screen of ${email}`,
  );
}
