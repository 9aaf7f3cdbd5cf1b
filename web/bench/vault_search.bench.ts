// Search in a vault of 50,000 items: the work each keystroke of the vault
// screen's search field causes (filtering the scoped items by filter and
// search text, listVaultItems), typed one character at a time, and the one-pass counts that a
// vault or scope change recomputes. A keystroke must stay under one 16 ms frame.
// Run: npx tsx bench/vault_search.bench.ts
import { CipherKind, type DecryptedCipher, FieldKind, newCipher } from "../vault_crypto";
import { countVault } from "../vault_browser/vaultCounts";
import { listVaultItems } from "../vault_browser/listVaultItems";
import { parseVaultFilter } from "../vault_browser/vaultFilter";
import { inVaultScope } from "../vault_browser/vaultScope";
import { vaultSearchIndex } from "../vault_browser/vaultSearch";

const SIZE = 50_000;
const FRAME_MS = 16;
const ROUNDS = 5;

function makeVault(count: number): DecryptedCipher[] {
  const words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"];
  const items: DecryptedCipher[] = [];
  for (let i = 0; i < count; i++) {
    const kind = [CipherKind.Login, CipherKind.Login, CipherKind.Login, CipherKind.Card, CipherKind.Identity, CipherKind.SecureNote][i % 6];
    const item = newCipher(kind, i % 7 === 0 ? `folder-${i % 20}` : null);
    item.id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    item.name = `${words[i % 10]} ${words[(i >> 3) % 10]} account ${i}`;
    item.notes = i % 3 === 0 ? `Notes for ${words[(i >> 5) % 10]} number ${i}` : "";
    item.favorite = i % 50 === 0;
    item.organizationId = i % 4 === 0 ? "org-1" : null;
    item.deletedDate = i % 100 === 0 ? "2026-01-01T00:00:00Z" : null;
    item.fields = i % 5 === 0 ? [{ name: "pin", value: String(i), type: FieldKind.Hidden, linkedId: null }] : [];
    if (item.login) {
      item.login.username = `user${i}@${words[i % 10]}.example`;
      item.login.uris = [{ uri: `https://login${i}.${words[(i >> 2) % 10]}.example/signin`, match: null }];
      item.login.totp = i % 10 === 0 ? "JBSWY3DPEHPK3PXP" : "";
    }
    if (item.card) Object.assign(item.card, { brand: "Visa", number: `4111${String(i).padStart(12, "0")}` });
    if (item.identity) Object.assign(item.identity, { firstName: words[i % 10], lastName: "Doe", email: `id${i}@example.org` });
    items.push(item);
  }
  return items;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}

const fmt = (value: number) => value.toLocaleString("en-US", { maximumFractionDigits: 2, minimumFractionDigits: 2 });

const items = makeVault(SIZE);
const typed = ["foxtrot hotel", "user4242@", "4111000000012345", "zzz-nothing", "   "];
const cases: [string, string, string | null][] = [
  ["all vaults, home", "all", null],
  ["all vaults, Logins", "all", "type:1"],
  ["organisation, trash", "org-1", "trash"],
];

// Warm the engine's compiled code first, as a running page would be.
for (let i = 0; i < 3; i++) listVaultItems(items, null, "warm");

console.log(`Vault search, ${SIZE.toLocaleString("en-US")} items; each keystroke filters the scoped list once (ms)`);
console.log("case".padEnd(30), "keys".padStart(6), "median".padStart(8), "p95".padStart(8), "max".padStart(8), "verdict");
let worst = 0;
const indexTimes: string[] = [];
for (const [label, scope, filterText] of cases) {
  // The screen keeps the scoped items and the parsed filter until the scope or filter changes.
  const scoped = items.filter((item) => inVaultScope(item, scope));
  const filter = parseVaultFilter(filterText);
  // The screen builds the search index in the background once the list is drawn, before the first key.
  const indexStart = performance.now();
  vaultSearchIndex(scoped);
  indexTimes.push(`${label}: ${fmt(performance.now() - indexStart)} ms`);
  const times: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const text of typed) {
      // As on the screen, each keystroke's listing starts from the previous one.
      let listing = listVaultItems(scoped, filter, "");
      for (let k = 1; k <= text.length; k++) {
        const start = performance.now();
        listing = listVaultItems(scoped, filter, text.slice(0, k), listing);
        times.push(performance.now() - start);
      }
    }
  }
  times.sort((a, b) => a - b);
  const max = times[times.length - 1];
  worst = Math.max(worst, max);
  console.log(
    label.padEnd(30),
    String(times.length).padStart(6),
    fmt(percentile(times, 50)).padStart(8),
    fmt(percentile(times, 95)).padStart(8),
    fmt(max).padStart(8),
    max < FRAME_MS ? "under one frame" : "LONGER THAN A FRAME",
  );
}

const countTimes: number[] = [];
for (let round = 0; round < ROUNDS * 4; round++) {
  const start = performance.now();
  countVault(items, round % 2 ? "all" : "org-1");
  countTimes.push(performance.now() - start);
}
countTimes.sort((a, b) => a - b);
console.log(`search index, built once per scoped list (in slices in the page): ${indexTimes.join("; ")}`);
console.log(
  `counts (vault or scope change): median ${fmt(percentile(countTimes, 50))} ms, max ${fmt(countTimes[countTimes.length - 1])} ms`,
);
console.log(`worst keystroke: ${fmt(worst)} ms (${worst < FRAME_MS ? "within" : "over"} ${FRAME_MS} ms)`);

// ---- in the real window: `npx tsx bench/vault_search.bench.ts --window` ----
// Logs in to a 50,000-item vault on the test server and measures, inside the
// page, what a keystroke in the search field costs: the time to the next frame
// (the field's own update painted), our own work (the field's update, and the
// list's, each committed and laid out), and the same for a plain input outside
// the app in the same window, which is what the display alone costs. Then the
// frames while the list scrolls. Needs build/quillock with the vault screens.

async function inWindow(): Promise<void> {
  const { startHarness, inPage } = await import("../e2e/harness");
  const { startTestServer, openApp, logInThroughScreens } = await import("../e2e/windowTest");
  const { QUICK_PBKDF2 } = await import("../e2e/vaultFixture");
  const crypto = await import("../vault_crypto");
  const { toBase64 } = await import("../bytes");
  const email = "bench@example.test";
  const password = "bench master password";

  const masterKey = await crypto.deriveMasterKey(password, email, QUICK_PBKDF2);
  const userKey = crypto.SymmetricKey.generate();
  const rsa = await crypto.generateRsaKeyPair();
  const keys = { userKey, orgKeys: new Map() };
  // One login's encrypted fields for every item, each with its own name: the
  // page decrypts as much as for distinct items, and Node knows what it lists.
  const template = items[1];
  const body = await crypto.encryptCipher(template, keys);
  const live = items.filter((i) => !i.deletedDate).map((i) => ({ ...template, id: i.id, name: i.name }));
  const ciphers = [];
  for (const item of live) ciphers.push({ ...body, name: await crypto.encryptText(item.name, userKey) });
  const typedTexts = ["foxtrot hotel", "account 4242"];
  const expected = typedTexts.map((text) => [...text].map((_, k) => listVaultItems(live, null, text.slice(0, k + 1)).items.length));
  const server = await startTestServer();
  await server.control.seed({
    accounts: [
      {
        register: {
          email,
          name: "Bench",
          masterPasswordHash: await crypto.hashMasterPassword(password, masterKey, 1),
          masterPasswordHint: null,
          key: await crypto.wrapUserKey(userKey, masterKey),
          kdf: QUICK_PBKDF2.kdf,
          kdfIterations: QUICK_PBKDF2.kdfIterations,
          kdfMemory: null,
          kdfParallelism: null,
          keys: {
            publicKey: toBase64(rsa.publicKey),
            encryptedPrivateKey: crypto.serializeEncryptedString(await crypto.encryptBytes(rsa.privateKey, userKey)),
          },
        },
        ciphers,
      },
    ],
  });
  const harness = await startHarness();
  try {
    const driver = await openApp(harness, server.url, { showTotpOnList: false });
    const loginStart = performance.now();
    await logInThroughScreens(driver, email, password);
    await driver.wait(
      async () =>
        driver
          .executeScript<number>(`return Number(document.querySelector("[data-listed]")?.dataset.listed ?? 0)`)
          .then((n) => n === ciphers.length),
      300_000,
    );
    await driver.manage().setTimeouts({ script: 600_000 });
    const loaded = performance.now();
    type Keys = { frame: number[]; own: number[]; list: number[] };
    const figures = await inPage<{ focus: number; idle: number[]; app: Keys; plain: Keys; frames: number[] }>(
      driver,
      `const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
       const task = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(null); });
       const laidOut = () => document.body.offsetHeight;
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       // Long lists draw only the rows in view; the list says how many it holds,
       // and its area which search it shows.
       const rows = () => Number(document.querySelector("[data-listed]")?.dataset.listed ?? 0);
       const field = document.querySelector('input[placeholder^="Search"]');
       const area = document.querySelector("[data-search]");
       const plain = document.createElement("input");
       plain.style.cssText = "position: fixed; top: 0; left: 0; z-index: 100; width: 16em";
       document.body.append(plain);
       await frame();
       const idle = [];
       for (let i = 0, last = await frame(); i < 60; i++) { const now = await frame(); idle.push(now - last); last = now; }
       // A user clicks into the field before typing; the search index is ready by then, or finished now.
       const focusStart = performance.now();
       field.focus();
       laidOut();
       const focus = performance.now() - focusStart;
       // Each key is typed just after a quiet frame (one with nothing left to
       // paint), so the next frame is a whole frame away unless the key's work
       // holds it up.
       async function type(input, text, keys, expected) {
         await frame();
         await frame();
         await task();
         let listed = 0, shown = -1;
         const observer = new MutationObserver(() => {
           if (listed || area.dataset.search !== text) return;
           laidOut();
           listed = performance.now();
           shown = rows();
         });
         if (input === field) observer.observe(area, { attributes: true, attributeFilter: ["data-search"] });
         const start = performance.now();
         set.call(input, text);
         input.dispatchEvent(new Event("input", { bubbles: true }));
         laidOut();
         keys.own.push(performance.now() - start);
         keys.frame.push((await frame()) - start);
         if (input !== field) return;
         while (!listed) await frame();
         observer.disconnect();
         if (shown !== expected) throw new Error(\`"\${text}" listed \${shown} items, not \${expected}\`);
         keys.list.push(listed - start);
       }
       const app = { frame: [], own: [], list: [] }, bare = { frame: [], own: [], list: [] };
       const texts = ${JSON.stringify(typedTexts)}, expected = ${JSON.stringify(expected)};
       for (const [t, text] of texts.entries()) {
         for (let k = 0; k < text.length; k++) {
           await type(plain, text.slice(0, k + 1), bare);
           await type(field, text.slice(0, k + 1), app, expected[t][k]);
         }
         set.call(field, ""); field.dispatchEvent(new Event("input", { bubbles: true }));
         while (rows() < ${ciphers.length}) await frame();
       }
       plain.remove();
       const list = document.querySelector("[data-item-id]").closest(".scroll-area");
       const frames = [];
       let previous = await frame();
       for (let i = 0; i < 240; i++) {
         list.scrollTop += 600;
         const now = await frame();
         frames.push(now - previous);
         previous = now;
       }
       return { focus, idle, app, plain: bare, frames };`,
    );
    if (typeof figures === "string") throw new Error(figures);
    const stats = (values: number[]) => {
      const sorted = [...values].sort((a, b) => a - b);
      return `median ${fmt(percentile(sorted, 50))} ms, p95 ${fmt(percentile(sorted, 95))} ms, max ${fmt(sorted[sorted.length - 1])} ms`;
    };
    console.log(
      `\nIn the window, ${ciphers.length.toLocaleString("en-US")} listed items (log-in to a drawn list: ${fmt((loaded - loginStart) / 1000)} s):`,
    );
    const { app, plain } = figures;
    console.log(`frames while idle: ${stats(figures.idle)}`);
    console.log(`focusing the search field: ${fmt(figures.focus)} ms`);
    console.log(`keystroke to its frame (${app.frame.length} keys): ${stats(app.frame)}`);
    console.log(`  a plain input in the same window, the floor: ${stats(plain.frame)}`);
    console.log(`our work per keystroke, from the input event:`);
    console.log(`  the field's update, committed and laid out: ${stats(app.own)} (plain input: ${stats(plain.own)})`);
    console.log(`  the list's update, committed and laid out: ${stats(app.list)}`);
    const long = figures.frames.filter((ms) => ms > 50).length;
    console.log(`scrolling (${figures.frames.length} frames): ${stats(figures.frames)}; frames over 50 ms: ${long}`);
    await driver.quit();
  } finally {
    await harness.stop();
    await server.close();
  }
}

if (process.argv.includes("--window")) await inWindow();
