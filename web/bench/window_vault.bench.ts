// A large vault in the real window: the test server seeded with N logins
// (PBKDF2 600,000), Quillock under Xvfb driven through WebKitWebDriver, and
// the figures printed with the machine's load:
//  - log-in to found: Enter on the password, the search for the last item
//    typed as soon as the field is there, until its row is painted; beside
//    the native reference measured in the same run (bench/nativeLogin.c, C
//    over OpenSSL: the key derivation and the decryption of every encrypted
//    text of the same sync answer, one thread), alone and with the server's
//    answer and the plain read before it (a native client's whole road), and
//    split into the server's answer, the body's way into the reading worker,
//    decryption (how much of it after the whole answer was read) and drawing;
//  - the longest gap between two frames over that stretch;
//  - the same sync body read by a plain HTTP client in the same run;
//  - RSS (and PSS) of all Quillock processes, idle unlocked, before and
//    after the decryption pool's idle end;
//  - a restart → unlock from the cache with the server stopped → the last item found (beside the native reference) and all listed;
//  - exec → login screen painted, the first start of a new profile and a warm one, WebDriver's
//    session start included (bench/window_start.bench.ts measures it on the screen, without WebDriver);
//  - search typed into the vault screen one key at a time: keydown → the next frame
//    (the field's echo), the last keydown → the narrowed list painted, and the longest frame gap till then.
// Needs a build (scripts/build). Run: npx tsx bench/window_vault.bench.ts [items ...]   (default 5000 50000);
// Without a GPU render node the host turns the web view's compositing mode off; WEBKIT_FORCE_COMPOSITING_MODE=1
// in the environment keeps it on, to compare.
import { loadavg, cpus, totalmem } from "node:os";
import { By, Key, until, type WebDriver } from "selenium-webdriver";
import { field, fill, openApp, press, startTestServer, type TestServer, waitForHeading, waitForReady } from "../e2e/windowTest";
import { type Harness, startHarness, startSecretService } from "../e2e/harness";
import { logInFromNode } from "../scripts/nodeClient";
import { setClientStorage, setPlatformFetch, setServerUrl } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { MemoryStorage } from "../app_state/test/memoryStorage";
import { largeVaultSeed } from "./benchItems";
import { describeMemory, memoryOf } from "./processMemory";
import { nativeLoginMs } from "./references";
import { serverOwnMs, watchServer } from "./serverTime";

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

/** Every encrypted text of a sync answer's items, as the page decrypts them. */
function encryptedTexts(value: unknown, into: string[] = []): string[] {
  if (typeof value === "string") {
    if (/^2\.[^|]+\|[^|]+\|/.test(value)) into.push(value);
  } else if (Array.isArray(value)) {
    for (const entry of value) encryptedTexts(entry, into);
  } else if (value && typeof value === "object") {
    for (const entry of Object.values(value)) encryptedTexts(entry, into);
  }
  return into;
}

/**
 * Native code's time for the same log-in (bench/nativeLogin.c: OpenSSL from
 * C, one thread, the best of three): PBKDF2 of the master password and the
 * check and decryption of every encrypted text of the items in the sync answer.
 */
function nativeReference(body: Uint8Array, userKey: Uint8Array) {
  const texts = encryptedTexts((JSON.parse(new TextDecoder().decode(body)) as { ciphers: unknown }).ciphers);
  const native = nativeLoginMs(texts, userKey, PASSWORD, EMAIL, KDF.kdfIterations);
  if (!native) throw new Error("the native reference needs a C compiler (cc) and OpenSSL's headers");
  return { ...native, texts: texts.length };
}

/** The sync body read by a plain client: the server's answer (to the first byte) and the read of the rest. */
async function plainRead(url: string) {
  setClientStorage(new MemoryStorage());
  setServerUrl(url);
  setPlatformFetch(standardFetch);
  const token = (await logInFromNode(url, EMAIL, PASSWORD)).account.tokens.accessToken;
  const runs: { answer: number; read: number; bytes: number; body: Uint8Array }[] = [];
  // The first read warms the server's own path, as the page's sync finds it.
  for (let i = 0; i < 4; i++) {
    const start = performance.now();
    const response = await fetch(`${url}/api/sync?excludeDomains=true`, { headers: { authorization: `Bearer ${token}` } });
    const headersAt = performance.now();
    const body = new Uint8Array(await response.arrayBuffer());
    runs.push({ answer: headersAt - start, read: performance.now() - headersAt, bytes: body.byteLength, body });
  }
  const warmed = runs.slice(1).sort((a, b) => a.read - b.read);
  return warmed[1];
}

const SEARCH_FIELD = 'input[aria-label="Search vault"]';

/**
 * Wraps the page's decoding, parsing and workers, and watches for the search
 * field, the first rows, the row that holds `found` (when given) and the frames.
 */
const instrument = (found: string | null) => `
  const big = 1 << 20;
  const FOUND = ${JSON.stringify(found)};
  const m = (window.__bench = { gaps: 0, decode: [], parse: [], posts: [], kinds: [], replies: [], streamDone: null, firstChunk: null, postCost: 0, field: null, firstRow: null, found: null, enter: null, longFrames: [] });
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
        const data = event.data;
        if (!data || data.ready) return;
        // The stream's chunks of items as they come, and its own reply once the whole answer is read.
        if (data.partial === "items" && m.firstChunk === null) m.firstChunk = at;
        if (data.partial) return;
        if ("afresh" in data && m.streamDone === null) m.streamDone = at;
        else m.replies.push(at);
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
  const done = () => (FOUND === null ? m.firstRow : m.found) !== null;
  let last = null;
  const frame = (now) => {
    if (m.enter !== null && last !== null && !done()) {
      m.gaps = Math.max(m.gaps, now - last);
      if (now - last > 100) m.longFrames.push([last - m.enter, now - m.enter]);
    }
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  document.addEventListener("keydown", (event) => { if (event.key === "Enter" && m.enter === null) m.enter = performance.now(); }, true);
  let rowSeen = false;
  let foundSeen = false;
  new MutationObserver((_, observer) => {
    if (m.enter === null) return;
    if (m.field === null && document.querySelector(${JSON.stringify(SEARCH_FIELD)})) m.field = performance.now();
    const rows = document.querySelectorAll("[data-item-id]");
    if (!rowSeen && rows.length > 0) {
      rowSeen = true;
      requestAnimationFrame(() => (m.firstRow = performance.now()));
    }
    if (FOUND !== null && !foundSeen && [...rows].some((row) => row.textContent.includes(FOUND))) {
      foundSeen = true;
      requestAnimationFrame(() => (m.found = performance.now()));
    }
    if (rowSeen && (FOUND === null || foundSeen)) observer.disconnect();
  }).observe(document.body, { childList: true, subtree: true });
`;

interface PageFigures {
  origin: number;
  enter: number;
  /** When the search field was there, and when the searched row was painted. */
  field: number | null;
  found: number | null;
  firstRow: number;
  gaps: number;
  decode: [number, number][];
  parse: [number, number][];
  posts: number[];
  /** The job each post carried: "stream" hands the answer's address to the worker that reads it, "decrypt" a chunk of items. */
  kinds: (string | undefined)[];
  /** The decrypting workers' replies. */
  replies: number[];
  /** Frame gaps over 100 ms, from Enter: [start, end]. */
  longFrames: [number, number][];
  /** When the reading worker handed on its first chunk of items, and when its reply came: the whole answer read and checked. */
  firstChunk: number | null;
  streamDone: number | null;
  postCost: number;
}

async function waitForRows(driver: WebDriver, found = false): Promise<PageFigures> {
  const what = found ? "found" : "firstRow";
  await driver.wait(
    async () => driver.executeScript<boolean>(`return window.__bench.${what} !== null`),
    TIMEOUT,
    found ? "waiting for the searched row" : "waiting for the first rows",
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
  const input = await driver.findElement(By.css(SEARCH_FIELD));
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
  const { fixture, userKey } = await largeVaultSeed(
    { email: EMAIL, password: PASSWORD, name: "Large Vault", iterations: KDF.kdfIterations },
    count,
  );
  await server.control.seed(fixture);
  const plain = await plainRead(server.url);
  console.log(`plain HTTP read of the sync body (${mb(plain.bytes)}): server's answer ${fmt(plain.answer)}, body ${fmt(plain.read)}`);

  const secrets = await startSecretService();
  const harness = await startHarness(secrets.env);
  try {
    const cold = await timeToLogin(harness);
    const warm = await timeToLogin(harness);
    console.log(`exec → login painted (WebDriver session start included): new profile ${fmt(cold)}, warm ${fmt(warm)}`);

    // The last item's name, and its number, which no other item's texts hold: few keys, as
    // WebDriver types about one a 75 ms, slower than the vault of 5,000 items loads.
    const last = `Account number ${count - 1}`;
    const typed = String(count - 1);
    const page = await openApp(harness, server.url);
    await page.executeScript(instrument(last));
    await waitForHeading(page, "Log in to Quillock");
    await fill(page, "Email address", EMAIL);
    await press(page, "Continue");
    await waitForHeading(page, "Enter your master password");
    answered.length = 0;
    await (await field(page, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    // Typed as soon as the field is there, as someone who knows what they look for.
    const search = await page.wait(until.elementLocated(By.css(SEARCH_FIELD)), TIMEOUT, "waiting for the search field");
    await search.sendKeys(typed);
    const typedAt = await page.executeScript<number>("return performance.now()");
    const f = await waitForRows(page, true);
    const wall = (at: number) => f.origin + at;
    const sync = answered.find((entry) => entry.path.startsWith("/api/sync"));
    const serverTime = answered.reduce((sum, entry) => sum + (entry.path.startsWith("/api/sync") ? 0 : entry.end - entry.start), 0);
    const total = f.found! - f.enter;
    // The server's own time for every answer till found (the sync's till its head): a figure without it compares the client alone.
    const serverOwn = serverOwnMs(answered.filter((entry) => entry.start <= wall(f.found!)));
    const native = nativeReference(plain.body, userKey);
    const nativeTotal = native.kdf + native.decrypt;
    // A native client's whole road, one step after another: the server's answer and the body as the plain client got them, then the same work.
    const nativeWhole = plain.answer + plain.read + nativeTotal;
    console.log(
      `log-in to found (Enter → "${last}" painted, "${typed}" typed as soon as the field was there): ${fmt(total)}; ` +
        `native ${fmt(nativeTotal)} (PBKDF2 ${fmt(native.kdf)} + decryption of ${native.texts.toLocaleString("en-US")} texts ${fmt(native.decrypt)}): ${(total / nativeTotal).toFixed(2)}×; ` +
        `native with the server's answer and the plain read ${fmt(nativeWhole)}: ${(total / nativeWhole).toFixed(2)}×`,
    );
    console.log(
      `  the server's own time in it (each answer's start → its head) ${fmt(serverOwn)}; without it ${fmt(total - serverOwn)}: ${((total - serverOwn) / nativeTotal).toFixed(2)}× native`,
    );
    console.log(
      `  Enter → search field there ${fmt((f.field ?? Number.NaN) - f.enter)}, search typed by ${fmt(typedAt - f.enter)}, first rows painted ${fmt(f.firstRow - f.enter)}`,
    );
    const streamAt = f.posts[f.kinds.indexOf("stream")];
    const syncAnswer = sync && streamAt !== undefined ? wall(streamAt) - sync.start : plain.answer;
    if (sync) {
      console.log(`  login before the sync (prelogin, KDF, token; server share ${fmt(serverTime)}): ${fmt(sync.start - wall(f.enter))}`);
      console.log(
        `  server's answer (request → its head in the page; the plain client's to the first byte ${fmt(plain.answer)}): ${fmt(syncAnswer)}`,
      );
    }
    if (streamAt === undefined || f.streamDone === null) {
      console.log("  (the answer was not read as it came: no reading worker's stream)");
    } else {
      const transfer = f.streamDone - streamAt;
      console.log(
        `  body's way (head → the whole answer read and checked by the reading worker): ${fmt(transfer)} (${(transfer / Math.max(1, plain.read)).toFixed(2)}× the plain read); first items handed on after ${fmt((f.firstChunk ?? Number.NaN) - streamAt)}`,
      );
    }
    if (f.posts.length > 0) {
      const lastReply = Math.max(...f.replies);
      const decrypts = f.posts.filter((_, i) => f.kinds[i] === "decrypt");
      const firstDecrypt = Math.min(...(decrypts.length > 0 ? decrypts : f.posts));
      console.log(
        `  decryption (${decrypts.length || f.posts.length} worker jobs, first hand-off → last reply): ${fmt(lastReply - firstDecrypt)}, of it after the whole answer was read ${fmt(lastReply - (f.streamDone ?? firstDecrypt))}; main thread posting: ${fmt(f.postCost)}`,
      );
      console.log(`  drawing (last reply → found painted): ${fmt(f.found! - lastReply)}`);
    }
    console.log(`  client-side (all but the server's answers): ${fmt(total - serverTime - syncAnswer)}`);
    console.log(`longest frame gap (Enter → found): ${fmt(f.gaps)}`);
    console.log(`  gaps over 100 ms (from Enter): ${f.longFrames.map(([from, to]) => `${fmt(from)}–${fmt(to)}`).join(", ") || "none"}`);
    await page.wait(async () => (await allItemsCount(page)) === count, TIMEOUT, "waiting for every item to be counted");

    await new Promise((resolve) => setTimeout(resolve, 5_000));
    const early = memoryOf(harness.home);
    console.log(`idle unlocked after 5 s: ${describeMemory(early)}`);
    await new Promise((resolve) => setTimeout(resolve, 15_000));
    console.log(`idle unlocked after 20 s: ${describeMemory(memoryOf(harness.home))}`);
    await new Promise((resolve) => setTimeout(resolve, 15_000));
    const late = memoryOf(harness.home);
    console.log(`idle unlocked after 35 s (decryption pool ended): ${describeMemory(late)}`);
    await press(page, "Clear search");
    // "Account number 4242" and 42420–42429 (below 42,420 items: the one alone).
    await timeSearch(page, "number 4242", count > 42_429 ? 11 : count > 4_242 ? 1 : 0);
    await page.quit();

    await server.close();
    server = undefined;
    const again = await harness.launch();
    await waitForReady(again);
    await again.executeScript(instrument(last));
    await waitForHeading(again, "Your vault is locked");
    await (await field(again, "Master password")).sendKeys(PASSWORD, Key.ENTER);
    // Searched as on the log-in: typed as soon as the field is there.
    await (await again.wait(until.elementLocated(By.css(SEARCH_FIELD)), TIMEOUT, "waiting for the search field")).sendKeys(typed);
    const offline = await waitForRows(again, true);
    await again.wait(async () => (await allItemsCount(again)) === count, TIMEOUT, "waiting for every cached item");
    const listed = (await again.executeScript<number>("return performance.now()")) - offline.enter;
    const unlocked = offline.found! - offline.enter;
    console.log(
      `restart, server stopped: Enter → "${last}" painted ${fmt(unlocked)}: ${(unlocked / nativeTotal).toFixed(2)}× native ${fmt(nativeTotal)}; first rows ${fmt(offline.firstRow - offline.enter)}, all ${count.toLocaleString("en-US")} counted by ${fmt(listed)} (checked every WebDriver round trip); longest frame gap ${fmt(offline.gaps)}`,
    );
    const read = offline.posts[offline.kinds.indexOf("read")];
    if (read !== undefined && offline.replies.length > 0) {
      const lastReply = Math.max(...offline.replies);
      console.log(
        `  Enter → the cached answer handed to the workers ${fmt(read - offline.enter)}, decryption ${fmt(lastReply - read)}, last reply → first rows ${fmt(offline.firstRow - lastReply)}`,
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
