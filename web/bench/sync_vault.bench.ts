// Sync to unlocked vault for 1,000, 10,000 and 50,000 items against the
// in-memory test server: the time from the sync answer's arrival (its bytes)
// to the decrypted vault in the store, with the answer read and decrypted by
// the sync workers (worker threads here, Web Workers in the page) and on the
// calling thread, and the share of openSyncBody (bytes to vault) in each;
// beside a native reference (Node's crypto: OpenSSL AES-256-CBC and
// HMAC-SHA256 of the same encrypted texts, one thread).
// Run: npx tsx bench/sync_vault.bench.ts
import { createAppStore } from "../app_state/createAppStore";
import { MemorySyncCache } from "../vault_sync/syncCache";
import { FakeHost, installHost } from "../app_state/test/fakeHost";
import { MemoryStorage } from "../app_state/test/memoryStorage";
import { apiImportCiphers, setClientStorage, setPlatformFetch, setServerUrl, type SyncData } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { SymmetricKey } from "../vault_crypto";
import { registerAccount } from "../account_flows";
import { logInFromNode } from "../scripts/nodeClient";
import { openSyncBody, setSyncWorkerPlatform } from "../vault_sync";
import { nodeSyncWorkerPlatform } from "../vault_sync/nodeSyncWorkers";
import type { SyncWorkerPlatform } from "../vault_sync/syncWorkerPlatform";
import { MIN_ITEMS_PER_WORKER } from "../vault_crypto/cipherChunks";
import { nativeDecrypt } from "../vault_crypto/test/nativeCipher";
import { itemBody } from "./benchItems";
import { buildWasmModules } from "../scripts/wasmModules";

// The sync workers load the text opener built from its C source.
buildWasmModules();

const SIZES = [1_000, 10_000, 50_000];
const IMPORT_BATCH = 5_000;
const PASSWORD = "benchmark password";

interface Server {
  url: string;
  control: { reset(): void; setSettings(changes: Record<string, boolean>): void };
  close(): Promise<void>;
}

/** Every encrypted text of the items, as the native reference decrypts them. */
function encryptedTexts(sync: SyncData): string[] {
  const texts: string[] = [];
  for (const cipher of sync.ciphers) {
    const login = cipher.login;
    for (const value of [cipher.name, cipher.notes, login?.username, login?.password, login?.totp]) {
      if (value) texts.push(value);
    }
    for (const uri of login?.uris ?? []) if (uri.uri) texts.push(uri.uri);
    for (const entry of cipher.passwordHistory ?? []) if (entry.password) texts.push(entry.password);
  }
  return texts;
}

const fmt = (value: number, digits = 0) => value.toLocaleString("en-US", { maximumFractionDigits: digits, minimumFractionDigits: digits });

/** Starts every worker of the pool, which lives for the session: a vault large enough to use them all. */
async function warmUp(): Promise<void> {
  const key = SymmetricKey.generate();
  const ciphers = Array.from({ length: 8 * MIN_ITEMS_PER_WORKER }, (_, i) => ({
    ...itemBody(key.key, i),
    id: `warm-${i}`,
    passwordHistory: [],
    attachments: [],
    revisionDate: "",
  }));
  const body = new TextEncoder().encode(
    JSON.stringify({ profile: { email: "warm@example.com" }, ciphers, folders: [], collections: [], sends: [] }),
  );
  await openSyncBody(body, [], async () => ({ userKey: key, orgKeys: new Map() }));
}

async function main(): Promise<void> {
  const serverModule = new URL("../../test_server/src/server.ts", import.meta.url).href;
  const { createVaultServer } = (await import(serverModule)) as {
    createVaultServer(options: { port: number; host: string }): Promise<Server>;
  };
  const server = await createVaultServer({ port: 0, host: "127.0.0.1" });
  installHost(new FakeHost());
  const workers = nodeSyncWorkerPlatform();

  // Marks the moment the sync answer has arrived (its body read off the wire).
  let answeredAt = 0;
  setPlatformFetch(async (url, request) => {
    const response = await standardFetch(url, request);
    if (!url.includes("/api/sync")) return response;
    return {
      ...response,
      bytes: async () => {
        const bytes = await response.bytes();
        answeredAt = performance.now();
        return bytes;
      },
    };
  });

  console.log(`Node ${process.version}; ${workers.parallelism} cores; login items with 7 encrypted texts each, sync through the store`);
  console.log("items  | answer size | answer→vault ms: workers | in-thread | openSyncBody ms: workers | in-thread | native decrypt ms");
  for (const size of SIZES) {
    server.control.reset();
    server.control.setSettings({ rateLimit: false });
    const storage = new MemoryStorage();
    setClientStorage(storage);
    setServerUrl(server.url);
    const syncCache = new MemorySyncCache();
    const store = createAppStore({ storage, syncCache });
    const email = `bench${size}@example.com`;
    await registerAccount({ email, name: "Bench", password: PASSWORD, hint: "", kdf: { kdf: 0, kdfIterations: 100_000 } });
    await store.getState().completeLogin(await logInFromNode(server.url, email, PASSWORD));
    while (store.getState().syncing) await new Promise((resolve) => setTimeout(resolve, 10));
    const userKey = store.getState().unlockedKeys!.userKey.key;
    for (let start = 0; start < size; start += IMPORT_BATCH) {
      const ciphers = Array.from({ length: Math.min(IMPORT_BATCH, size - start) }, (_, i) => itemBody(userKey, start + i));
      await apiImportCiphers({ ciphers, folders: [], folderRelationships: [] });
    }

    const timeSync = async (platform: SyncWorkerPlatform | null) => {
      setSyncWorkerPlatform(platform);
      if (platform) await warmUp();
      await store.getState().sync({ silent: true });
      const ms = performance.now() - answeredAt;
      if (store.getState().vault.ciphers.length !== size) throw new Error("the vault is incomplete");
      await store.whenPersisted();
      const body = (await syncCache.readBody(store.getState().account!.userId))!;
      const unlockedKeys = store.getState().unlockedKeys!;
      const start = performance.now();
      await openSyncBody(body, [], async () => unlockedKeys);
      return { ms, decrypt: performance.now() - start };
    };
    const inThread = await timeSync(null);
    const pooled = await timeSync(workers);

    const sync = (await store.cachedSync())!;
    const bodySize = syncCache.copies.get(store.getState().account!.userId)!.body.byteLength;
    const texts = encryptedTexts(sync);
    const nativeStart = performance.now();
    for (const text of texts) nativeDecrypt(userKey, text).toString("utf8");
    const native = performance.now() - nativeStart;

    console.log(
      [
        String(size).padEnd(6),
        `${fmt(bodySize / 1_048_576, 1)} MB`.padStart(11),
        fmt(pooled.ms).padStart(24),
        fmt(inThread.ms).padStart(9),
        fmt(pooled.decrypt).padStart(24),
        fmt(inThread.decrypt).padStart(9),
        fmt(native).padStart(17),
      ].join(" | "),
    );
  }
  await server.close();
}

await main();
