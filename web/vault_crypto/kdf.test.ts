import { pbkdf2Sync, randomBytes } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { argon2idHash } from "./argon2id";
import type { Argon2idParams } from "./argon2idCompute";
import { toHex, utf8Encode } from "../bytes";
import {
  DEFAULT_KDF_CONFIG,
  deriveKeyFromSecret,
  deriveMasterKey,
  hashMasterPassword,
  type KdfConfig,
  sha256,
  stretchKey,
  SymmetricKey,
  unwrapUserKey,
  wrapUserKey,
} from "./index";
import { nativeEncrypt, nativeEncryptType0 } from "./test/nativeCipher";

// Known answers: PBKDF2 from Node's crypto and the OpenSSL command line,
// Argon2id from @noble/hashes (an implementation independent of hash-wasm),
// HKDF-Expand from `openssl kdf ... -kdfopt mode:EXPAND_ONLY HKDF`.
const PASSWORD = "p4ssw0rd!";
const EMAIL = "user@example.com";
const PBKDF2_MASTER_KEY = "aad57e66bd7925761e0488a80b9a5ea0d0e971c2bfa961fddd27394df3c6eecd";
const PBKDF2_SERVER_HASH = "Y37rWan9JgzYK9iz4VmXPngAEm9tZUKw2O6uM275hiU=";
const PBKDF2_LOCAL_HASH = "Ehx/W2Gym780T3es/ouZGYN48eP8361qupTsUSkPD0w=";
const ARGON2_DEFAULT_MASTER_KEY = "c4edebe42c5927759ba8dd37c056d41ba0d8e6a2466bc9ce92b0af3fd4da9adc";
const ARGON2_DEFAULT_SERVER_HASH = "xwc6NiZCBmvPxsOJp6yTcgMAvK+MfatFfvDdYAN4lVY=";
const ARGON2_SMALL_MASTER_KEY = "6cd7144348925659696b1b2267fed6a8c19bb67f54e3f8a58cd3a5822afb4f3b";
const STRETCHED_ENC = "b951b9e6d06dc486953621dcfd9e0ae1c6bd477eca8e76444114ca33e97d2ef7";
const STRETCHED_MAC = "e5193a9487d6fa234a4fda57eecfe07531b50acdffbc39cba938840731a71f37";

const hex = (text: string) => new Uint8Array(Buffer.from(text, "hex"));

describe("master key derivation", () => {
  it("PBKDF2 with the default settings gives the known master key and hashes", async () => {
    const masterKey = await deriveMasterKey(PASSWORD, EMAIL, DEFAULT_KDF_CONFIG);
    expect(toHex(masterKey)).toBe(PBKDF2_MASTER_KEY);
    expect(await hashMasterPassword(PASSWORD, masterKey)).toBe(PBKDF2_SERVER_HASH);
    expect(await hashMasterPassword(PASSWORD, masterKey, 2)).toBe(PBKDF2_LOCAL_HASH);
  });

  it("Argon2id without memory and lanes uses 64 MiB, 4 lanes and the SHA-256 of the e-mail", async () => {
    const config: KdfConfig = { kdf: 1, kdfIterations: 3, kdfMemory: null, kdfParallelism: null };
    const masterKey = await deriveMasterKey(PASSWORD, EMAIL, config);
    expect(toHex(masterKey)).toBe(ARGON2_DEFAULT_MASTER_KEY);
    expect(await hashMasterPassword(PASSWORD, masterKey)).toBe(ARGON2_DEFAULT_SERVER_HASH);
  });

  it("Argon2id takes the given passes, memory and lanes", async () => {
    const config: KdfConfig = { kdf: 1, kdfIterations: 2, kdfMemory: 16, kdfParallelism: 2 };
    expect(toHex(await deriveMasterKey(PASSWORD, EMAIL, config))).toBe(ARGON2_SMALL_MASTER_KEY);
  });

  it("trims and lower-cases the e-mail; the PIN-style derivation does not", async () => {
    const config = { kdf: 0, kdfIterations: 1000 };
    const expected = toHex(pbkdf2Sync(PASSWORD, EMAIL, 1000, 32, "sha256"));
    expect(toHex(await deriveMasterKey(PASSWORD, "  User@Example.COM \n", config))).toBe(expected);
    expect(toHex(await deriveKeyFromSecret(PASSWORD, "User@Example.com", config))).toBe(
      toHex(pbkdf2Sync(PASSWORD, "User@Example.com", 1000, 32, "sha256")),
    );
  });

  it("derives with PBKDF2 for an unknown kdf value", async () => {
    expect(toHex(await deriveKeyFromSecret(PASSWORD, "salt", { kdf: 2, kdfIterations: 10 }))).toBe(
      toHex(pbkdf2Sync(PASSWORD, "salt", 10, 32, "sha256")),
    );
  });

  it.each([
    [{ kdf: 1, kdfIterations: 0, kdfMemory: 16, kdfParallelism: 1 }, PASSWORD, "Iterations should be a positive number"],
    [{ kdf: 1, kdfIterations: 1, kdfMemory: 16, kdfParallelism: 0 }, PASSWORD, "Parallelism should be a positive number"],
    [{ kdf: 1, kdfIterations: 1, kdfMemory: 1, kdfParallelism: 200 }, PASSWORD, "Memory size should be at least"],
    [{ kdf: 1, kdfIterations: 1, kdfMemory: 16, kdfParallelism: 1 }, "", "Password must be specified"],
  ])("passes Argon2id's own refusal on (%o)", async (config, password, message) => {
    await expect(deriveKeyFromSecret(password, "salt", config)).rejects.toThrow(message);
  });

  it("passes a PBKDF2 iteration count of 0 on as the platform's error", async () => {
    await expect(deriveKeyFromSecret(PASSWORD, "salt", { kdf: 0, kdfIterations: 0 })).rejects.toThrow();
  });

  it("the server and local hashes differ and are 44-character base64", async () => {
    const key = randomBytes(32);
    const server = await hashMasterPassword("pw", key, 1);
    const local = await hashMasterPassword("pw", key, 2);
    expect(server).not.toBe(local);
    expect(server).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(local).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(local).toBe(pbkdf2Sync(key, "pw", 2, 32, "sha256").toString("base64"));
  });
});

describe("Argon2id in a worker", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  // Runs the real worker script in-process behind a stand-in for the platform's Worker.
  async function stubWorker(options: { failToStart?: boolean } = {}) {
    let current: { onmessage: ((event: { data: unknown }) => void) | null } | null = null;
    vi.stubGlobal("postMessage", (reply: unknown) => current!.onmessage!({ data: reply }));
    vi.stubGlobal("onmessage", null);
    vi.resetModules();
    await import("./argon2id.worker");
    const handler = (globalThis as unknown as { onmessage: (event: { data: Argon2idParams }) => void }).onmessage;
    const urls: string[] = [];
    class StandInWorker {
      onmessage: ((event: { data: unknown }) => void) | null = null;
      onerror: ((event: { message: string }) => void) | null = null;
      constructor(url: URL) {
        if (options.failToStart) throw new Error("workers are blocked");
        urls.push(url.pathname);
        // eslint-disable-next-line @typescript-eslint/no-this-alias -- the test drives the worker the code under test made.
        current = this;
      }
      postMessage(params: Argon2idParams) {
        handler({ data: params });
      }
      terminate() {}
    }
    vi.stubGlobal("Worker", StandInWorker);
    return urls;
  }

  const params = async (): Promise<Argon2idParams> => ({
    password: utf8Encode(PASSWORD),
    salt: await sha256(utf8Encode(EMAIL)),
    iterations: 2,
    memoryKiB: 16 * 1024,
    parallelism: 2,
  });

  it("derives through the worker script when the platform has workers", async () => {
    const urls = await stubWorker();
    expect(toHex(await argon2idHash(await params()))).toBe(ARGON2_SMALL_MASTER_KEY);
    expect(urls).toEqual([expect.stringMatching(/argon2id\.worker\.ts$/)]);
  });

  it("brings the worker's parameter errors back unchanged", async () => {
    await stubWorker();
    await expect(argon2idHash({ ...(await params()), iterations: 0 })).rejects.toThrow("Iterations should be a positive number");
  });

  it("derives on the page, with a warning, when no worker can start", async () => {
    await stubWorker({ failToStart: true });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(toHex(await argon2idHash(await params()))).toBe(ARGON2_SMALL_MASTER_KEY);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("Argon2id worker unavailable"), "workers are blocked");
  });
});

describe("stretching and the user key", () => {
  const masterKey = hex(PBKDF2_MASTER_KEY);
  const userKeyBytes = new Uint8Array(64).map((_, i) => 255 - i);

  it('stretches with HKDF-Expand of "enc" and "mac"', async () => {
    const stretched = await stretchKey(masterKey);
    expect(toHex(stretched.encKey)).toBe(STRETCHED_ENC);
    expect(toHex(stretched.macKey!)).toBe(STRETCHED_MAC);
  });

  it("unwraps a type 2 protected key with the stretched master key", async () => {
    const protectedKey = nativeEncrypt(hex(STRETCHED_ENC + STRETCHED_MAC), userKeyBytes);
    expect((await unwrapUserKey(protectedKey, masterKey)).key).toEqual(userKeyBytes);
  });

  it("unwraps a legacy type 0 protected key with the raw master key", async () => {
    const protectedKey = nativeEncryptType0(masterKey, userKeyBytes);
    expect((await unwrapUserKey(protectedKey, masterKey)).key).toEqual(userKeyBytes);
  });

  it('fails on a wrong master password with "MAC mismatch"', async () => {
    const protectedKey = nativeEncrypt(hex(STRETCHED_ENC + STRETCHED_MAC), userKeyBytes);
    await expect(unwrapUserKey(protectedKey, randomBytes(32))).rejects.toThrow("MAC mismatch");
  });

  it("wraps as type 2 and unwraps to the same 64 bytes", async () => {
    const userKey = SymmetricKey.generate();
    const wrapped = await wrapUserKey(userKey, masterKey);
    expect(wrapped.startsWith("2.")).toBe(true);
    expect((await unwrapUserKey(wrapped, masterKey)).key).toEqual(userKey.key);
  });
});
