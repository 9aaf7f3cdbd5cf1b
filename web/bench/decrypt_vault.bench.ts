// Decrypts synthetic sync data of 1,000, 10,000 and 50,000 items the way one
// chunk of a sync is decrypted (on one thread; sync_vault.bench.ts times the
// workers), by the script alone and with the sync workers' wasm text opener,
// beside a native reference (Node's crypto: OpenSSL AES-256-CBC and
// HMAC-SHA256 of the same encrypted texts, one thread) and the Web
// Cryptography path.
// Run: npx tsx bench/decrypt_vault.bench.ts
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { utf8Decode } from "../bytes";
import {
  aesCbcDecrypt,
  CipherKind,
  constantTimeEqual,
  DecryptionError,
  hmac,
  parseEncryptedString,
  type ServerCipher,
  SymmetricKey,
  type UnlockedKeys,
} from "../vault_crypto";
import { decryptCipherChunk } from "../vault_crypto/cipherChunks";
import { installTextOpener } from "../vault_crypto/textOpener";
import { buildWasmModules, TEXT_OPEN_WASM } from "../scripts/wasmModules";
import { nativeDecrypt, nativeEncrypt } from "../vault_crypto/test/nativeCipher";

const SIZES = [1_000, 10_000, 50_000];
const WEBCRYPTO_SIZES = new Set([1_000, 10_000]);
const ITEM_KEY_EVERY = 10; // one item in ten carries its own key
const CORRUPT_EVERY = 1_000; // one damaged record per thousand, which must not stop the rest

const userKeyBytes = new Uint8Array(randomBytes(64));
const keys: UnlockedKeys = { userKey: new SymmetricKey(userKeyBytes), orgKeys: new Map() };

interface Fixture {
  ciphers: ServerCipher[];
  /** Every encrypted text in decryption order with the key bytes that open it. */
  fields: { text: string; key: Uint8Array }[];
}

function makeFixture(count: number): Fixture {
  const ciphers: ServerCipher[] = [];
  const fields: Fixture["fields"] = [];
  for (let i = 0; i < count; i++) {
    let key = userKeyBytes;
    let wrapped: string | null = null;
    if (i % ITEM_KEY_EVERY === 0) {
      key = new Uint8Array(randomBytes(64));
      wrapped = nativeEncrypt(userKeyBytes, key);
      fields.push({ text: wrapped, key: userKeyBytes });
    }
    const enc = (plain: string) => {
      const text = nativeEncrypt(key, plain);
      fields.push({ text, key });
      return text;
    };
    const cipher: ServerCipher = {
      id: `item-${i}`,
      organizationId: null,
      folderId: null,
      type: CipherKind.Login,
      key: wrapped,
      name: enc(`Account number ${i}`),
      notes: enc(`Some notes for item ${i}, a sentence or two long.`),
      login: {
        username: enc(`user${i}@example.com`),
        password: enc(`Pa55-word-${i}-${i * 7}`),
        totp: enc("otpauth://totp/Example:user?secret=JBSWY3DPEHPK3PXP&issuer=Example"),
        passwordRevisionDate: null,
        uris: [{ uri: enc(`https://login${i}.example.com/signin`), match: null }],
      },
      fields: [],
      passwordHistory: [{ password: enc(`Old-password-${i}`), lastUsedDate: "2024-01-01T00:00:00.000Z" }],
      attachments: [],
      revisionDate: "2024-01-01T00:00:00.000Z",
    };
    if (i % CORRUPT_EVERY === CORRUPT_EVERY - 1) cipher.notes = nativeEncrypt(randomBytes(64), "not under this key");
    ciphers.push(cipher);
  }
  return { ciphers, fields };
}

function timeClient(fixture: Fixture): { ms: number; failed: number } {
  // The damaged records' warnings would flood the output; they are counted instead.
  const warn = console.warn;
  console.warn = () => {};
  try {
    const start = performance.now();
    const items = decryptCipherChunk(fixture.ciphers, keys);
    const ms = performance.now() - start;
    return { ms, failed: items.filter((item) => item.decryptionFailed).length };
  } finally {
    console.warn = warn;
  }
}

function timeNative(fixture: Fixture): number {
  const start = performance.now();
  for (const field of fixture.fields) {
    try {
      nativeDecrypt(field.key, field.text).toString("utf8");
    } catch {
      // the damaged records
    }
  }
  return performance.now() - start;
}

// The same MAC check and decryption through the platform's Web Cryptography API.
async function webCryptoDecrypt(text: string, key: SymmetricKey): Promise<string> {
  const value = parseEncryptedString(text);
  const mac = await hmac(key.macKey!, new Uint8Array([...value.iv!, ...value.data]));
  if (!constantTimeEqual(mac, value.mac!)) throw new DecryptionError("MAC mismatch");
  return utf8Decode(await aesCbcDecrypt(value.data, value.iv!, key.encKey));
}

async function timeWebCrypto(fixture: Fixture): Promise<number> {
  const symmetric = new Map<Uint8Array, SymmetricKey>();
  const keyOf = (bytes: Uint8Array) => symmetric.get(bytes) ?? symmetric.set(bytes, new SymmetricKey(bytes)).get(bytes)!;
  const start = performance.now();
  await Promise.all(fixture.fields.map((field) => webCryptoDecrypt(field.text, keyOf(field.key)).catch(() => "")));
  return performance.now() - start;
}

const fmt = (value: number, digits = 1) => value.toLocaleString("en-US", { maximumFractionDigits: digits, minimumFractionDigits: digits });

async function main(): Promise<void> {
  // Warm up the JIT on both paths before measuring.
  const warm = makeFixture(2_000);
  timeClient(warm);
  timeNative(warm);

  console.log(
    `Node ${process.version}; 7 encrypted fields per item, one item in ${ITEM_KEY_EVERY} ` +
      `with its own key, one damaged record in ${CORRUPT_EVERY}`,
  );
  const fixtures = SIZES.map(makeFixture);
  const rows = [];
  for (const fixture of fixtures) {
    const webCrypto = WEBCRYPTO_SIZES.has(fixture.ciphers.length) ? await timeWebCrypto(fixture) : null;
    rows.push({ fixture, script: timeClient(fixture), native: timeNative(fixture), webCrypto });
  }
  // Once installed, the opener serves every later decryption on this thread.
  buildWasmModules();
  installTextOpener(new WebAssembly.Module(readFileSync(TEXT_OPEN_WASM)));
  timeClient(warm);
  console.log("items   | fields  | script ms | µs/field | wasm ms | µs/field | native ms | µs/field | WebCrypto µs/field | failed records");
  for (const { fixture, script, native, webCrypto } of rows) {
    const wasm = timeClient(fixture);
    const n = fixture.fields.length;
    const perField = (ms: number) => fmt((ms * 1000) / n, 2);
    console.log(
      [
        String(fixture.ciphers.length).padEnd(7),
        String(n).padEnd(7),
        fmt(script.ms, 0).padStart(9),
        perField(script.ms).padStart(8),
        fmt(wasm.ms, 0).padStart(7),
        perField(wasm.ms).padStart(8),
        fmt(native, 0).padStart(9),
        perField(native).padStart(8),
        (webCrypto === null ? "-" : perField(webCrypto)).padStart(18),
        `${script.failed}/${wasm.failed}`.padStart(14),
      ].join(" | "),
    );
  }
}

await main();
