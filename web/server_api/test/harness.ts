// Runs the client against the in-memory vault server in this process: a
// memory storage, the server's own clock, and a token store that records
// what the client tells it.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { type ClientStorage, setClientStorage } from "../clientStorage";
import { apiSyncBody } from "../accountEndpoints";
import { setClock } from "../clock";
import { resetDeviceInfoForTests } from "../deviceInfo";
import { type PlatformFetch, type PlatformRequest, setPlatformFetch, standardFetch } from "../platformFetch";
import { resetRememberedTokensForTests } from "../rememberedTwoStep";
import { setSecretProtection } from "../secretProtection";
import { setServerUrl } from "../serverUrl";
import { readSyncBody, type SyncData } from "../syncData";
import { type AccountTokens, setTokenStore, type TokenOwner, type TokenStore } from "../tokenStore";

export const T0 = Date.parse("2025-03-01T12:00:00Z");

/** The parts of the test server these tests drive. */
export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export interface ServerControl {
  reset(): void;
  setTime(at: number): void;
  advanceTime(ms: number): void;
  now(): number;
  setTokenLifetime(seconds: number): void;
  force401(count: number): void;
  failRefresh(mode: "none" | "invalid_grant" | "server_error"): void;
  readonly refreshCount: number;
  requests(): RecordedRequest[];
  clearRequests(): void;
  lastEmailCode(email?: string): string | null;
  setAuthenticatorSecret(email: string, secret: string | null): void;
  setEmailTwoFactor(email: string, enabled: boolean): void;
  totpCode(email: string): string;
  setSettings(changes: Record<string, boolean | number>): void;
  setBreachedPasswords(list: Array<{ password?: string; sha1?: string; count: number }>): void;
}

export interface TestServer {
  url: string;
  control: ServerControl;
  close(): Promise<void>;
}

// Loaded by address so that this project's type check stays out of the server's sources.
const SERVER_MODULE = new URL("../../../test_server/src/server.ts", import.meta.url).href;

async function startServer(): Promise<TestServer> {
  const module = (await import(/* @vite-ignore */ SERVER_MODULE)) as {
    createVaultServer(options: { port: number }): Promise<TestServer>;
  };
  return module.createVaultServer({ port: 0 });
}

export class MemoryStorage implements ClientStorage {
  readonly values = new Map<string, string>();
  writes: Array<[string, string]> = [];
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.writes.push([key, value]);
    this.values.set(key, value);
  }
  removeItem(key: string): void {
    this.values.delete(key);
  }
}

/** Several signed-in accounts, one of them active, as the state store keeps them. */
class FakeTokenStore implements TokenStore {
  accounts = new Map<string, AccountTokens>();
  active: string | null = null;
  sets: Array<{ tokens: AccountTokens; owner: TokenOwner }> = [];
  failures: TokenOwner[] = [];

  signIn(name: string, tokens: AccountTokens): void {
    this.accounts.set(name, { ...tokens });
    this.active = name;
  }
  get(): AccountTokens | null {
    return this.active === null ? null : (this.accounts.get(this.active) ?? null);
  }
  set(tokens: AccountTokens, owner: TokenOwner): void {
    this.sets.push({ tokens, owner });
    for (const [name, held] of this.accounts) {
      if (held.refreshToken === owner.refreshToken) this.accounts.set(name, { ...tokens });
    }
  }
  onAuthFailure(owner: TokenOwner): void {
    this.failures.push(owner);
    for (const [name, held] of this.accounts) {
      if (held.refreshToken === owner.refreshToken) this.accounts.delete(name);
    }
  }
}

/** A protection that marks its texts, as the store's does; readable only by itself. */
export const fakeProtection = {
  protectText: async (text: string) => `protected:${Buffer.from(text).toString("base64")}`,
  unprotectText: async (text: string) => {
    if (!text.startsWith("protected:")) throw new Error("not protected here");
    return Buffer.from(text.slice("protected:".length), "base64").toString();
  },
  isProtectedText: (text: string) => text.startsWith("protected:"),
};

/** Every request the client sends, before it leaves. */
export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: PlatformRequest["body"];
}

export interface ClientContext {
  server: TestServer;
  storage: MemoryStorage;
  tokens: FakeTokenStore;
  sent: SentRequest[];
  /** Answers requests instead of the network while set; return null to let one through. */
  intercept: ((url: string, request: PlatformRequest) => ReturnType<PlatformFetch> | null) | null;
}

/** One server per test file; a fresh client and an emptied server at T0 before each test. */
export function useClient(): ClientContext {
  const ctx = { sent: [], intercept: null } as unknown as ClientContext;
  beforeAll(async () => {
    ctx.server = await startServer();
  });
  afterAll(() => ctx.server.close());
  beforeEach(() => {
    ctx.server.control.reset();
    ctx.server.control.setTime(T0);
    ctx.server.control.setSettings({ rateLimit: false });
    ctx.storage = new MemoryStorage();
    ctx.tokens = new FakeTokenStore();
    ctx.sent = [];
    ctx.intercept = null;
    setClientStorage(ctx.storage);
    setServerUrl(ctx.server.url);
    setClock(() => ctx.server.control.now());
    setTokenStore(ctx.tokens);
    setSecretProtection(fakeProtection);
    resetDeviceInfoForTests();
    resetRememberedTokensForTests();
    setPlatformFetch(async (url, request) => {
      ctx.sent.push({ url, method: request.method ?? "GET", headers: { ...request.headers }, body: request.body });
      return ctx.intercept?.(url, request) ?? standardFetch(url, request);
    });
  });
  return ctx;
}

/** A canned answer of the transport. */
export function reply(status: number, body: unknown = null): ReturnType<PlatformFetch> {
  const text = body === null ? "" : typeof body === "string" ? body : JSON.stringify(body);
  return Promise.resolve({
    status,
    ok: status >= 200 && status < 300,
    text: async () => text,
    bytes: async () => new TextEncoder().encode(text),
  });
}

/** A promise the test settles itself, to hold a request in flight. */
export function deferred<T>(): { promise: Promise<T>; resolve(value: T): void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((ok) => (resolve = ok));
  return { promise, resolve };
}

/** An unsigned token with these claims: the client never checks signatures. */
export function fakeJwt(claims: Record<string, unknown>): string {
  const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${part({ alg: "none" })}.${part(claims)}.sig`;
}

export function formFields(body: string): Array<[string, string]> {
  return [...new URLSearchParams(body).entries()];
}

/** Quick to derive, yet accepted by the server. */
export const TEST_KDF = { kdf: 0, kdfIterations: 100_000 } as const;

/** Registers an account with the client's own keys and logs it in as the active account. */
export async function signUp(ctx: ClientContext, email: string, password = "correct horse battery", name = "active") {
  const { registerAccount } = await import("../../account_flows");
  const { logInFromNode } = await import("../../scripts/nodeClient");
  await registerAccount({ email, name: "Tess", password, hint: "", kdf: TEST_KDF });
  const result = await logInFromNode(ctx.server.url, email, password);
  ctx.tokens.signIn(name, result.account.tokens);
  return result;
}

/** The signed-in account's sync answer, parsed. */
export async function syncNow(): Promise<SyncData> {
  return readSyncBody(await apiSyncBody());
}
