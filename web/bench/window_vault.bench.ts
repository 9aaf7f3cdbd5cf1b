// A large vault in the real window: the test server seeded with N logins
// (PBKDF2 600,000), Quillock under Xvfb driven through WebKitWebDriver, and
// the figures printed with the machine's load:
//  - Enter on the password → first rows painted, split into the server's
//    answer, the body's way from the server into the page, parsing,
//    decryption (hand-off to the workers included) and the first render;
//  - the longest gap between two frames over that stretch;
//  - the same sync body read by a plain HTTP client in the same run;
//  - RSS (and PSS) of all Quillock processes, idle unlocked, before and
//    after the decryption pool's idle end;
//  - a restart → unlock from the cache with the server stopped → all items listed;
//  - exec → login screen painted, the first start of a new profile and a warm one, WebDriver's
//    session start included (bench/window_start.bench.ts measures it on the screen, without WebDriver);
//  - search typed into the vault screen one key at a time: keydown → the next frame
//    (the field's echo), the last keydown → the narrowed list painted, and the longest frame gap till then.
// Needs a build (scripts/build). Run: npx tsx bench/window_vault.bench.ts [items ...]   (default 5000 50000);
// Without a GPU render node the host turns the web view's compositing mode off; WEBKIT_FORCE_COMPOSITING_MODE=1
// in the environment keeps it on, to compare.
import { subscribe } from "node:diagnostics_channel";
import type { IncomingMessage } from "node:http";
import { loadavg, cpus, totalmem } from "node:os";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { field, fill, openApp, press, startTestServer, type TestServer, waitForHeading, waitForReady } from "../e2e/road";
import { type Harness, startHarness, startSecretService } from "../e2e/harness";
import { logInFromNode } from "../scripts/nodeClient";
import { setClientStorage, setPlatformFetch, setServerUrl } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { MemoryStorage } from "../app_state/test/memoryStorage";
import { toBase64 } from "../bytes";
import {
  deriveMasterKey,
  encryptBytes,
  generateRsaKeyPair,
  hashMasterPassword,
  serializeEncryptedString,
  SymmetricKey,
  wrapUserKey,
} from "../vault_crypto";
import { itemBody } from "./benchItems";
import { describeMemory, memoryOf } from "./processMemory";

const EMAIL = "large@example.test";
const PASSWORD = "benchmark password";
const KDF = { kdf: 0, kdfIterations: 600_000 } as const;
const TIMEOUT = 180_000;

const fmt = (ms: number) => `${Math.round(ms).toLocaleString("en-US")} ms`;
const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;
const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")} on ${cpus().length} cores, ${mb(totalmem())} memory`;

async function seedFixture(count: number) {
  const masterKey = await deriveMasterKey(PASSWORD, EMAIL, KDF);
  const userKey = SymmetricKey.generate();
  const rsa = await generateRsaKeyPair();
  return {
    accounts: [
      {
        register: {
          email: EMAIL,
          name: "Large Vault",
          masterPasswordHash: await hashMasterPassword(PASSWORD, masterKey, 1),
          masterPasswordHint: null,
          key: await wrapUserKey(userKey, masterKey),
          kdf: KDF.kdf,
          kdfIterations: KDF.kdfIterations,
          kdfMemory: null,
          kdfParallelism: null,
          keys: {
            publicKey: toBase64(rsa.publicKey),
            encryptedPrivateKey: serializeEncryptedString(await encryptBytes(rsa.privateKey, userKey)),
          },
        },
        ciphers: Array.from({ length: count }, (_, i) => itemBody(userKey.key, i)),
      },
    ],
  };
}

/** Server-side time of every request, by the Node server's own diagnostics. */
function watchServer() {
  const started = new Map<unknown, { path: string; at: number }>();
  const answered: { path: string; start: number; end: number }[] = [];
  subscribe("http.server.request.start", (message) => {
    const { request, response } = message as { request: IncomingMessage; response: unknown };
    started.set(response, { path: request.url ?? "", at: Date.now() });
  });
  subscribe("http.server.response.finish", (message) => {
    const { response } = message as { response: unknown };
    const entry = started.get(response);
    if (entry) answered.push({ path: entry.path, start: entry.at, end: Date.now() });
    started.delete(response);
  });
  return answered;
}

/** The sync body read by a plain client: the server's answer (to the first byte) and the read of the rest. */
async function plainRead(url: string) {
  setClientStorage(new MemoryStorage());
  setServerUrl(url);
  setPlatformFetch(standardFetch);
  const token = (await logInFromNode(url, EMAIL, PASSWORD)).account.tokens.accessToken;
  const runs: { answer: number; read: number; bytes: number }[] = [];
  // The first read warms the server's own path, as the page's sync finds it.
  for (let i = 0; i < 4; i++) {
    const start = performance.now();
    const response = await fetch(`${url}/api/sync?excludeDomains=true`, { headers: { authorization: `Bearer ${token}` } });
    const headersAt = performance.now();
    const bytes = (await response.arrayBuffer()).byteLength;
    runs.push({ answer: headersAt - start, read: performance.now() - headersAt, bytes });
  }
  const warmed = runs.slice(1).sort((a, b) => a.read - b.read);
  return warmed[1];
}

/** Wraps the page's decoding, parsing and workers, and watches for the first rows and the frames. */
const INSTRUMENT = `
  const big = 1 << 20;
  const m = (window.__bench = { gaps: 0, decode: [], parse: [], posts: [], kinds: [], replies: [], readBack: null, postCost: 0, firstRow: null, enter: null });
  const decode = TextDecoder.prototype.decode;
  TextDecoder.prototype.decode = function (input, options) {
    const start = performance.now();
    const out = decode.call(this, input, options);
    if (input && input.byteLength > big) m.decode.push([start, performance.now()]);
    return out;
  };
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const start = performance.now();
    const out = parse.call(this, text, reviver);
    if (typeof text === "string" && text.length > big) m.parse.push([start, performance.now()]);
    return out;
  };
  const NativeWorker = window.Worker;
  window.Worker = class extends NativeWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (event) => {
        const at = performance.now();
        if (event.data && event.data.ready) return;
        m.replies.push(at);
        if (event.data && event.data.chunks && m.readBack === null) m.readBack = at;
      });
    }
    postMessage(...args) {
      const start = performance.now();
      m.posts.push(start);
      m.kinds.push(args[0] && args[0].kind);
      super.postMessage(...args);
      m.postCost += performance.now() - start;
    }
  };
  let last = null;
  const frame = (now) => {
    if (m.enter !== null && last !== null && m.firstRow === null) m.gaps = Math.max(m.gaps, now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  document.addEventListener("keydown", (event) => { if (event.key === "Enter") m.enter = performance.now(); }, true);
  new MutationObserver((_, observer) => {
    if (m.enter === null || !document.querySelector("[data-item-id]")) return;
    observer.disconnect();
    requestAnimationFrame(() => (m.firstRow = performance.now()));
  }).observe(document.body, { childList: true, subtree: true });
`;

interface PageFigures {
  origin: number;
  enter: number;
  firstRow: number;
  gaps: number;
  decode: [number, number][];
  parse: [number, number][];
  posts: number[];
  /** The job each post carried: "read" hands the answer's bytes over, "decrypt" a chunk of items. */
  kinds: (string | undefined)[];
  replies: number[];
  /** When the reading worker's reply came: the part without items and the item chunks. */
  readBack: number | null;
  postCost: number;
}

async function waitForRows(driver: WebDriver): Promise<PageFigures> {
  await driver.wait(
    async () => driver.executeScript<boolean>("return window.__bench.firstRow !== null"),
    TIMEOUT,
    "waiting for the first rows",
  );
  return driver.executeScript<PageFigures>("return { ...window.__bench, origin: performance.timeOrigin }");
}

async function allItemsCount(driver: WebDriver): Promise<number> {
  const text = await (await driver.findElement(By.xpath(`//aside//button[.//span[normalize-space(.)="All items"]]`))).getText();
  return Number(text.replace(/[^0-9]/g, ""));
}

/** Times every keystroke of the search field: keydown → next frame, and the list's last change → its frame. */
const SEARCH_INSTRUMENT = `
  const s = (window.__search = { keys: [], gaps: 0, narrowed: null, painted: null, typing: false });
  document.addEventListener("keydown", (event) => {
    if (!event.target.matches || !event.target.matches('input[aria-label="Search vault"]')) return;
    const key = { at: performance.now(), frame: null };
    s.keys.push(key);
    s.typing = true;
    setTimeout(() => requestAnimationFrame(() => (key.frame = performance.now())));
  }, true);
  let last = null;
  const frame = (now) => {
    if (s.typing && s.painted === null && last !== null) s.gaps = Math.max(s.gaps, now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  new MutationObserver(() => {
    if (!s.typing || s.narrowed !== null) return;
    if (document.querySelectorAll("[data-item-id]").length !== EXPECTED) return;
    s.narrowed = performance.now();
    requestAnimationFrame(() => (s.painted = performance.now()));
  }).observe(document.body, { childList: true, subtree: true });
`;

interface SearchFigures {
  keys: { at: number; frame: number | null }[];
  gaps: number;
  painted: number | null;
}

async function timeSearch(driver: WebDriver, text: string, expected: number): Promise<void> {
  await driver.executeScript(SEARCH_INSTRUMENT.replace("EXPECTED", String(expected)));
  const input = await driver.findElement(By.css('input[aria-label="Search vault"]'));
  await input.click();
  for (const char of text) await input.sendKeys(char);
  await driver.wait(
    async () => driver.executeScript<boolean>("return window.__search.painted !== null"),
    TIMEOUT,
    "waiting for the narrowed list",
  );
  const f = await driver.executeScript<SearchFigures>("return window.__search");
  const echoes = f.keys.map((key) => (key.frame ?? Number.NaN) - key.at).sort((a, b) => a - b);
  const median = echoes[Math.floor(echoes.length / 2)];
  const settled = (f.painted ?? Number.NaN) - f.keys[f.keys.length - 1].at;
  console.log(
    `search "${text}" typed key by key (${f.keys.length} keys, ${expected} rows left): keydown → next frame median ${fmt(median)}, max ${fmt(echoes[echoes.length - 1])}; last keydown → narrowed list painted ${fmt(settled)}; longest frame gap till then ${fmt(f.gaps)}`,
  );
}

async function timeToLogin(harness: Harness): Promise<number> {
  const start = Date.now();
  const driver = await harness.launch();
  await driver.wait(async () => driver.executeScript<boolean>("return !!document.querySelector('h1')"), TIMEOUT);
  const painted = await driver.executeAsyncScript<number>("const done = arguments[0]; requestAnimationFrame(() => done(Date.now()));");
  await driver.quit();
  return painted - start;
}

async function run(count: number): Promise<void> {
  console.log(`\n== ${count.toLocaleString("en-US")} logins, PBKDF2 ${KDF.kdfIterations.toLocaleString("en-US")} == ${load()}`);
  const answered = watchServer();
  let server: TestServer | undefined = await startTestServer();
  server.control.setSettings({ rateLimit: false });
  await server.control.seed(await seedFixture(count));
  const plain = await plainRead(server.url);
  console.log(`plain HTTP read of the sync body (${mb(plain.bytes)}): server's answer ${fmt(plain.answer)}, body ${fmt(plain.read)}`);

  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  try {
    const cold = await timeToLogin(harness);
    const warm = await timeToLogin(harness);
    console.log(`exec → login painted (WebDriver session start included): new profile ${fmt(cold)}, warm ${fmt(warm)}`);

    const page = await openApp(harness, server.url);
    await page.executeScript(INSTRUMENT);
    await waitForHeading(page, "Log in to Quillock");
    await fill(page, "Email address", EMAIL);
    await press(page, "Continue");
    await waitForHeading(page, "Enter your master password");
    answered.length = 0;
    await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    const f = await waitForRows(page);
    const wall = (at: number) => f.origin + at;
    const sync = answered.find((entry) => entry.path.startsWith("/api/sync"));
    const serverTime = answered.reduce((sum, entry) => sum + (entry.path.startsWith("/api/sync") ? 0 : entry.end - entry.start), 0);
    const syncAnswer = plain.answer;
    const decoded = f.decode.at(-1);
    const parsed = f.parse.at(-1);
    const total = f.firstRow - f.enter;
    console.log(`Enter → first rows painted: ${fmt(total)}`);
    if (sync && decoded && parsed) {
      const transferStart = sync.start + syncAnswer;
      console.log(`  login before the sync (prelogin, KDF, token; server share ${fmt(serverTime)}): ${fmt(sync.start - wall(f.enter))}`);
      console.log(`  server's answer (the plain client's time to the first byte): ${fmt(syncAnswer)}`);
      console.log(
        `  body transfer → bytes decoded in the page: ${fmt(wall(decoded[1]) - transferStart)} (${(
          (wall(decoded[1]) - transferStart) /
          Math.max(1, plain.read)
        ).toFixed(1)}× the plain read)`,
      );
      console.log(`  parsing: ${fmt(parsed[1] - parsed[0])}`);
    }
    const readAt = f.posts[f.kinds.indexOf("read")];
    if (sync && readAt !== undefined) {
      // The answer's bytes go to a worker unparsed: it reads them and splits the items into chunks.
      const transferStart = sync.start + syncAnswer;
      const read = f.readBack ?? readAt;
      console.log(`  login before the sync (prelogin, KDF, token; server share ${fmt(serverTime)}): ${fmt(sync.start - wall(f.enter))}`);
      console.log(`  server's answer (the plain client's time to the first byte): ${fmt(syncAnswer)}`);
      const transfer = wall(readAt) - transferStart;
      console.log(
        `  body transfer → bytes handed to the reading worker: ${fmt(transfer)} (${(transfer / Math.max(1, plain.read)).toFixed(1)}× the plain read)`,
      );
      console.log(`  reading in the worker (bytes → part without items and item chunks back): ${fmt(read - readAt)}`);
    }
    if (f.posts.length > 0) {
      const lastReply = Math.max(...f.replies);
      const decrypts = f.posts.filter((_, i) => f.kinds[i] === "decrypt");
      const firstDecrypt = Math.min(...(decrypts.length > 0 ? decrypts : f.posts));
      console.log(
        `  decryption (${decrypts.length || f.posts.length} worker jobs, first hand-off → last reply): ${fmt(lastReply - firstDecrypt)}; main thread posting: ${fmt(f.postCost)}`,
      );
      console.log(`  last reply → first rows painted: ${fmt(f.firstRow - lastReply)}`);
    }
    console.log(`  client-side (all but the server's answers): ${fmt(total - serverTime - syncAnswer)}`);
    console.log(`longest frame gap: ${fmt(f.gaps)}`);
    await page.wait(async () => (await allItemsCount(page)) === count, TIMEOUT, "waiting for every item to be counted");

    await new Promise((resolve) => setTimeout(resolve, 5_000));
    const early = memoryOf(harness.home);
    console.log(`idle unlocked after 5 s: ${describeMemory(early)}`);
    await new Promise((resolve) => setTimeout(resolve, 30_000));
    const late = memoryOf(harness.home);
    console.log(`idle unlocked after 35 s (decryption pool ended): ${describeMemory(late)}`);
    // "Account number 4242" and 42420–42429 (below 42,420 items: the one alone).
    await timeSearch(page, "number 4242", count > 42_429 ? 11 : count > 4_242 ? 1 : 0);
    await page.quit();

    await server.close();
    server = undefined;
    const again = await harness.launch();
    await waitForReady(again);
    await again.executeScript(INSTRUMENT);
    await waitForHeading(again, "Your vault is locked");
    await (await field(again, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    const offline = await waitForRows(again);
    await again.wait(async () => (await allItemsCount(again)) === count, TIMEOUT, "waiting for every cached item");
    const listed = (await again.executeScript<number>("return performance.now()")) - offline.enter;
    console.log(
      `restart, server stopped: Enter → first rows ${fmt(offline.firstRow - offline.enter)}, all ${count.toLocaleString("en-US")} counted by ${fmt(listed)} (checked every WebDriver round trip); longest frame gap ${fmt(offline.gaps)}`,
    );
    if (offline.posts.length > 0) {
      console.log(
        `  Enter → first hand-off to the workers ${fmt(Math.min(...offline.posts) - offline.enter)}, decryption ${fmt(Math.max(...offline.replies) - Math.min(...offline.posts))}, last reply → first rows ${fmt(offline.firstRow - Math.max(...offline.replies))}`,
      );
    }
    await again.quit();
  } finally {
    await harness.stop();
    await secrets.stop();
    await server?.close();
  }
  console.log(`done; ${load()}`);
}

const sizes = process.argv
  .slice(2)
  .map(Number)
  .filter((n) => n > 0);
for (const count of sizes.length > 0 ? sizes : [5_000, 50_000]) await run(count);
process.exit(0);
