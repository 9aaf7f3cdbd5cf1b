// Parse and import of a 50,000-row CSV file, the way the import screen runs
// it: read the Bitwarden-style CSV, encrypt every item and folder name under
// the user key in the workers, send it in requests under the server's size
// limit to the in-memory test server and sync. Prints the time of each step and the peak memory of the process,
// which also holds the test server and its copy of the items; beside them,
// keepassxc-cli importing the same items (as KeePass XML, the one format its
// import reads) into a new database, in the same run.
// Run: npx tsx bench/import_csv.bench.ts
import { createAppStore } from "../app_state/createAppStore";
import { FakeHost, installHost } from "../app_state/test/fakeHost";
import { MemoryStorage } from "../app_state/test/memoryStorage";
import { setClientStorage, setPlatformFetch, setServerUrl } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { registerAccount } from "../account_flows";
import { logInFromNode } from "../scripts/nodeClient";
import { setSyncWorkerPlatform } from "../vault_sync";
import { nodeSyncWorkerPlatform } from "../vault_sync/nodeSyncWorkers";
import { besideReference, keepassxcImportXmlMs } from "./references";
import { buildWasmModules } from "../scripts/wasmModules";

// The sync workers load the text opener built from its C source.
buildWasmModules();

const ROWS = 50_000;
const FOLDERS = 50;
const PASSWORD = "benchmark password";

interface Server {
  url: string;
  control: { reset(): void; setSettings(changes: Record<string, boolean>): void };
  close(): Promise<void>;
}

function csvText(rows: number): string {
  const lines = ["folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp"];
  for (let i = 0; i < rows; i++) {
    lines.push(
      [
        `Folder ${i % FOLDERS}`,
        i % 10 === 0 ? "1" : "",
        i % 7 === 0 ? "note" : "login",
        `"Account, number ${i}"`,
        `"Notes for item ${i}\nover two lines"`,
        `"pin: ${i}"`,
        "0",
        `"https://login${i}.example.com/signin,https://m.example.com"`,
        `user${i}@example.com`,
        `"Pa""55-word-${i}"`,
        "",
      ].join(","),
    );
  }
  return lines.join("\n");
}

const xmlText = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const uuid = (n: number) => Buffer.from(n.toString(16).padStart(32, "0"), "hex").toString("base64");

/** The same items as KeePass XML: one group per folder, an entry per row. */
function keepassXml(rows: number): string {
  const entry = (i: number) => {
    const fields: [string, string][] = [
      ["Title", `Account, number ${i}`],
      ["UserName", `user${i}@example.com`],
      ["Password", `Pa"55-word-${i}`],
      ["URL", `https://login${i}.example.com/signin`],
      ["Notes", `Notes for item ${i}\nover two lines\npin: ${i}`],
    ];
    const strings = fields.map(([key, value]) => `<String><Key>${key}</Key><Value>${xmlText(value)}</Value></String>`).join("");
    return `<Entry><UUID>${uuid(FOLDERS + 1 + i)}</UUID>${strings}</Entry>`;
  };
  const groups: string[] = [];
  for (let folder = 0; folder < FOLDERS; folder++) {
    const entries: string[] = [];
    for (let i = folder; i < rows; i += FOLDERS) entries.push(entry(i));
    groups.push(`<Group><UUID>${uuid(folder + 1)}</UUID><Name>Folder ${folder}</Name>${entries.join("")}</Group>`);
  }
  return (
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<KeePassFile><Meta><Generator>bench</Generator></Meta>` +
    `<Root><Group><UUID>${uuid(0)}</UUID><Name>Root</Name>${groups.join("")}</Group></Root></KeePassFile>\n`
  );
}

const mb = (bytes: number) => (bytes / 1_048_576).toFixed(0);

async function main(): Promise<void> {
  const serverModule = new URL("../../test_server/src/server.ts", import.meta.url).href;
  const { createVaultServer } = (await import(serverModule)) as {
    createVaultServer(options: { port: number; host: string }): Promise<Server>;
  };
  const server = await createVaultServer({ port: 0, host: "127.0.0.1" });
  server.control.setSettings({ rateLimit: false });
  installHost(new FakeHost());
  // The requests go to the test server directly: the fake host has no HTTP service.
  setPlatformFetch(standardFetch);
  setSyncWorkerPlatform(nodeSyncWorkerPlatform());
  const storage = new MemoryStorage();
  setClientStorage(storage);
  setServerUrl(server.url);
  const store = createAppStore({ storage });
  const email = "import-bench@example.com";
  await registerAccount({ email, name: "Bench", password: PASSWORD, hint: "", kdf: { kdf: 0, kdfIterations: 100_000 } });
  await store.getState().completeLogin(await logInFromNode(server.url, email, PASSWORD));
  while (store.getState().syncing) await new Promise((resolve) => setTimeout(resolve, 10));

  const text = csvText(ROWS);
  globalThis.gc?.();
  const baseline = process.memoryUsage();
  let peakHeap = baseline.heapUsed;
  let peakRss = baseline.rss;
  const sampler = setInterval(() => {
    const now = process.memoryUsage();
    peakHeap = Math.max(peakHeap, now.heapUsed);
    peakRss = Math.max(peakRss, now.rss);
  }, 5);
  const time = async <T>(work: () => Promise<T>): Promise<[T, number]> => {
    const start = performance.now();
    const result = await work();
    return [result, performance.now() - start];
  };

  // The store's import, as the screen calls it: the parse ends with the first progress, the encryption with the last count.
  let parseMs = 0;
  let encryptMs = 0;
  const start = performance.now();
  const choices = { format: "bitwardencsv" as const, file: null, pasted: text, password: "", folderId: null };
  const [, importMs] = await time(() =>
    store.getState().importItems(
      choices,
      async () => true,
      ({ total, encrypted }) => {
        if (parseMs === 0) parseMs = performance.now() - start;
        if (encrypted === total && encryptMs === 0) encryptMs = performance.now() - start - parseMs;
      },
    ),
  );
  const sendMs = importMs - parseMs - encryptMs;
  const heapToSend = Math.max(peakHeap, process.memoryUsage().heapUsed);
  // The import starts its sync as it resolves.
  const [, syncMs] = await time(async () => {
    while (store.getState().syncing) await new Promise((resolve) => setTimeout(resolve, 10));
  });
  clearInterval(sampler);
  const after = process.memoryUsage();
  peakHeap = Math.max(peakHeap, after.heapUsed);
  peakRss = Math.max(peakRss, after.rss);
  if (store.getState().vault.ciphers.length !== ROWS) throw new Error("the vault is incomplete");

  console.log(`Node ${process.version}; ${ROWS.toLocaleString("en-US")} CSV rows (${mb(text.length)} MB of text), ${FOLDERS} folders`);
  console.log(
    `parse ${parseMs.toFixed(0)} ms | encrypt ${encryptMs.toFixed(0)} ms | send ${sendMs.toFixed(0)} ms | sync ${syncMs.toFixed(0)} ms`,
  );
  const reference = keepassxcImportXmlMs(keepassXml(ROWS));
  console.log(`parse + encrypt + send: ${besideReference(parseMs + encryptMs + sendMs, reference, "keepassxc-cli import")}`);
  console.log(`peak heap up to the sent requests: ${mb(heapToSend)} MB (${mb(heapToSend - baseline.heapUsed)} MB above the start)`);
  console.log(
    `peak memory with the sync: heap ${mb(peakHeap)} MB (${mb(peakHeap - baseline.heapUsed)} MB above the start), rss ${mb(peakRss)} MB, max rss ${mb(process.resourceUsage().maxRSS * 1024)} MB`,
  );
  setSyncWorkerPlatform(null);
  await server.close();
}

await main();
