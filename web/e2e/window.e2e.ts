import { describe, expect, it } from "vitest";
import { inPage } from "./harness";
import { road } from "./road";

const r = road({ server: false, keyring: false });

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
});
