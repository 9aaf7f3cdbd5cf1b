// Sync to unlocked vault for 1,000, 10,000 and 50,000 items against the
// in-memory test server: the time from the sync answer's arrival to the
// decrypted vault in the store, beside a native reference (Node's crypto:
// OpenSSL AES-256-CBC and HMAC-SHA256 of the same encrypted texts).
// Run: npx tsx bench/sync_vault.bench.ts
import { createHash } from "node:crypto";
import { createAppStore } from "../app_state/createAppStore";
import { FakeHost, installHost } from "../app_state/test/fakeHost";
import { MemoryStorage } from "../app_state/test/memoryStorage";
import {
  apiImportCiphers,
  setClientStorage,
  setPlatformFetch,
  setServerUrl,
  type SyncData,
} from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { type CipherBody, CipherKind } from "../vault_crypto";
import { loginWithPassword, registerAccount } from "../vault_crypto/account";
import { nativeDecrypt, nativeEncrypt } from "../vault_crypto/test/nativeCipher";

const SIZES = [1_000, 10_000, 50_000];
const IMPORT_BATCH = 5_000;
const PASSWORD = "benchmark password";

interface Server {
  url: string;
  control: { reset(): void; setSettings(changes: Record<string, boolean>): void };
  close(): Promise<void>;
}

function itemBody(key: Uint8Array, i: number): CipherBody {
  const enc = (text: string) => nativeEncrypt(key, text);
  const uri = `https://login${i}.example.com/signin`;
  return {
    type: CipherKind.Login,
    organizationId: null,
    folderId: null,
    favorite: false,
    reprompt: 0,
    key: null,
    name: enc(`Account number ${i}`),
    notes: enc(`Some notes for item ${i}, a sentence or two long.`),
    login: {
      username: enc(`user${i}@example.com`),
      password: enc(`Pa55-word-${i}-${i * 7}`),
      totp: null,
      passwordRevisionDate: null,
      uris: [{ uri: enc(uri), uriChecksum: enc(createHash("sha256").update(uri).digest("base64")), match: null }],
    },
    card: null,
    identity: null,
    secureNote: null,
    sshKey: null,
    lastKnownRevisionDate: null,
    fields: null,
    passwordHistory: null,
  };
}

/** Every encrypted text of the items, as the native reference decrypts them. */
function encryptedTexts(sync: SyncData): string[] {
  const texts: string[] = [];
  for (const cipher of sync.ciphers) {
    for (const value of [cipher.name, cipher.notes, cipher.login?.username, cipher.login?.password]) {
      if (value) texts.push(value);
    }
    for (const uri of cipher.login?.uris ?? []) if (uri.uri) texts.push(uri.uri);
  }
  return texts;
}

const fmt = (value: number, digits = 0) =>
  value.toLocaleString("en-US", { maximumFractionDigits: digits, minimumFractionDigits: digits });

async function main(): Promise<void> {
  const serverModule = new URL("../../test_server/src/server.ts", import.meta.url).href;
  const { createVaultServer } = (await import(serverModule)) as {
    createVaultServer(options: { port: number; host: string }): Promise<Server>;
  };
  const server = await createVaultServer({ port: 0, host: "127.0.0.1" });
  installHost(new FakeHost());

  // Marks the moment the sync answer has arrived (its body read off the wire).
  let answeredAt = 0;
  setPlatformFetch(async (url, request) => {
    const response = await standardFetch(url, request);
    if (!url.includes("/api/sync")) return response;
    return {
      ...response,
      text: async () => {
        const text = await response.text();
        answeredAt = performance.now();
        return text;
      },
    };
  });

  console.log(`Node ${process.version}; login items with 5 encrypted texts each, sync through the store`);
  console.log("items  | answer size | answer→vault ms | items/s   | native decrypt ms | ratio");
  for (const size of SIZES) {
    server.control.reset();
    server.control.setSettings({ rateLimit: false });
    const storage = new MemoryStorage();
    setClientStorage(storage);
    setServerUrl(server.url);
    const store = createAppStore({ storage });
    const email = `bench${size}@example.com`;
    await registerAccount({ email, name: "Bench", password: PASSWORD, hint: "", kdf: { kdf: 0, kdfIterations: 100_000 } });
    await store.getState().completeLogin(await loginWithPassword(server.url, email, PASSWORD));
    while (store.getState().syncing) await new Promise((resolve) => setTimeout(resolve, 10));
    const userKey = store.getState().ring!.userKey.key;
    for (let start = 0; start < size; start += IMPORT_BATCH) {
      const ciphers = Array.from({ length: Math.min(IMPORT_BATCH, size - start) }, (_, i) => itemBody(userKey, start + i));
      await apiImportCiphers({ ciphers, folders: [], folderRelationships: [] });
    }

    await store.getState().sync({ silent: true });
    const vaultAt = performance.now();
    const sync = store.getState().account!.sync!;
    if (store.getState().vault.ciphers.length !== size) throw new Error("the vault is incomplete");

    const texts = encryptedTexts(sync);
    const nativeStart = performance.now();
    for (const text of texts) nativeDecrypt(userKey, text).toString("utf8");
    const native = performance.now() - nativeStart;

    const ms = vaultAt - answeredAt;
    console.log(
      [
        String(size).padEnd(6),
        `${fmt(storage.getItem("qk.accounts")!.length / 1_048_576, 1)} MB`.padStart(11),
        fmt(ms).padStart(15),
        fmt(size / (ms / 1000)).padStart(9),
        fmt(native).padStart(17),
        `${fmt(ms / native, 1)}x`.padStart(5),
      ].join(" | "),
    );
  }
  await server.close();
}

await main();
