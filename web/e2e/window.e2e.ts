import { randomBytes } from "node:crypto";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { toBase64, toHex } from "../bytes";
import { generateRsaKeyPair, rsaEncrypt } from "../vault_crypto";
import { inPage } from "./harness";
import { pageBundle } from "./pageBundle";
import { windowTest } from "./windowTest";

const r = windowTest({ server: false, keyring: false });

describe("the Quillock window", () => {
  it("shows the embedded page in a secure context with the OS facts", async () => {
    const driver = await r.harness.launch();
    expect(await driver.getTitle()).toBe("Quillock");
    await driver.wait(async () => driver.executeScript(`return document.getElementById("root").childElementCount > 0`), 10_000);
    expect(await driver.getCurrentUrl()).toMatch(/^quillock:\/\/localhost\//);
    const facts = await driver.executeScript<Record<string, unknown>>(`return {
      secure: window.isSecureContext,
      subtle: typeof crypto.subtle?.deriveBits,
      rootChildren: document.getElementById("root").childElementCount,
      os: Object.keys(window.__QUILLOCK_OS__),
      osFrozen: Object.isFrozen(window.__QUILLOCK_OS__),
      platform: window.__QUILLOCK_OS__.platform,
    }`);
    expect(facts).toEqual({
      secure: true,
      subtle: "function",
      rootChildren: 1,
      os: ["eol", "os_type", "platform", "family", "version", "arch", "exe_extension"],
      osFrozen: true,
      platform: "linux",
    });
    await driver.quit();
  });

  it("loads the stylesheet and all three font families from the embedded table", async () => {
    const driver = await r.harness.launch();
    const result = await inPage<Record<string, unknown>>(
      driver,
      `await document.fonts.ready;
       const faces = [];
       for (const spec of ['16px "Inter Variable"', '16px "Sora Variable"', '400 16px "JetBrains Mono"', '600 16px "JetBrains Mono"']) {
         const loaded = await document.fonts.load(spec, "Quillock");
         faces.push(loaded.length > 0 && loaded.every((f) => f.status === "loaded"));
       }
       const urls = [...document.querySelectorAll("link[href], script[src]")].map((e) => e.href || e.src);
       for (const sheet of document.styleSheets) {
         for (const rule of sheet.cssRules) {
           if (!(rule instanceof CSSFontFaceRule)) continue;
           for (const m of rule.style.getPropertyValue("src").matchAll(/url\\("?([^")]+)"?\\)/g)) urls.push(new URL(m[1], sheet.href).href);
         }
       }
       const statuses = await Promise.all(urls.map(async (u) => (await fetch(u)).status));
       return {
         faces,
         ruleCount: document.styleSheets[0].cssRules.length > 10,
         fontFiles: urls.filter((u) => /\\.woff2?$/.test(u)).length >= 27,
         allFromApp: urls.every((u) => u.startsWith("quillock://localhost/")),
         statuses: [...new Set(statuses)],
         bodyFont: getComputedStyle(document.body).fontFamily.includes("Inter Variable"),
       };`,
    );
    expect(result).toEqual({
      faces: [true, true, true, true],
      ruleCount: true,
      fontFiles: true,
      allFromApp: true,
      statuses: [200],
      bodyFont: true,
    });
    await driver.quit();
  });

  it("refuses commands without the right invoke key before any handler", async () => {
    const driver = await r.harness.launch();
    const answers = await inPage<string[]>(
      driver,
      `const post = (m) => window.webkit.messageHandlers.quillock.postMessage(m).then((v) => "ok " + v, (e) => "refused " + (e.message ?? e));
       return [
         await post({ cmd: "biometric_status", key: "00000000000000000000" }),
         await post({ cmd: "biometric_status" }),
         await window.__QUILLOCK__.invoke("no_such_command").catch((e) => "refused " + e),
         await window.confirm("really?").catch((e) => "refused " + e),
       ];`,
    );
    // Past the bridge, a refusal is the host's answer as its text.
    expect(answers).toEqual([
      'refused {"error":"Command refused: invalid invoke key"}',
      'refused {"error":"Command refused: invalid invoke key"}',
      "refused Command no_such_command not found",
      "refused Command plugin:dialog|confirm not allowed by ACL",
    ]);
    await driver.quit();
  });

  it("keeps local storage across a restart and never leaves the app origin", async () => {
    let driver = await r.harness.launch();
    await driver.executeScript(`localStorage.setItem("qk.e2e", "survives");`);
    await driver.executeScript(`window.location.href = "https://example.invalid/";`);
    await new Promise((r) => setTimeout(r, 500));
    expect(await driver.getCurrentUrl()).toMatch(/^quillock:\/\/localhost\//);
    await driver.quit();

    driver = await r.harness.launch();
    expect(await driver.executeScript(`return localStorage.getItem("qk.e2e")`)).toBe("survives");
    await driver.quit();
  });

  it("decrypts an organisation key led by zero bytes at its whole length, under the window's own engine", async () => {
    // WebKitGTK's RSA-OAEP drops a plaintext's leading zero bytes, which Node's never does: only the window shows it.
    const pair = await generateRsaKeyPair();
    const keys = [0, 1, 2].map((zeros) => {
      const key = new Uint8Array(randomBytes(64));
      key.fill(0, 0, zeros);
      key[zeros] = key[zeros] || 1;
      return key;
    });
    const texts = await Promise.all(keys.map((key) => rsaEncrypt(key, pair.publicKey)));
    const driver = await r.harness.launch();
    const modules = { rsa: resolve(import.meta.dirname, "../vault_crypto/rsa.ts"), bytes: resolve(import.meta.dirname, "../bytes") };
    await driver.executeScript(await pageBundle(r.harness.home, "__crypto", modules));
    const result = await inPage<{ opened: string[]; longer: string }>(
      driver,
      `const { rsa, bytes } = window.__crypto;
       const privateKey = bytes.fromBase64(${JSON.stringify(toBase64(pair.privateKey))});
       const texts = ${JSON.stringify(texts)};
       const opened = [];
       for (const text of texts) opened.push(bytes.toHex(await rsa.rsaDecrypt(text, privateKey, 64)));
       const longer = await rsa.rsaDecrypt(texts[0], privateKey, 32).then((cut) => "cut to " + cut.length, (e) => e.message);
       return { opened, longer };`,
    );
    expect(result).toEqual({ opened: keys.map(toHex), longer: "The decrypted value is 64 bytes, not 32" });
    await driver.quit();
  });
});
