// Runs the store against the in-memory vault server in this process, with a
// fake host and a memory storage shared by the store and the server client.
import { afterAll, beforeAll, beforeEach, vi } from "vitest";
import { setClientStorage, setPlatformFetch, setServerUrl } from "../../server_api";
import { standardFetch } from "../../server_api/platformFetch";
import { registerAccount } from "../../account_flows";
import { logInFromNode } from "../../scripts/nodeClient";
import { type AppStore, createAppStore } from "../createAppStore";
import { FakeHost, installHost } from "./fakeHost";
import { MemoryStorage } from "./memoryStorage";
import { MemorySyncCache, wholeSync } from "../../vault_sync/syncCache";
import type { SyncData } from "../../server_api";
import type { HostileRule } from "../../../test_server/src/hostile";

/** A fault on the next matching request, as the test server takes it (test_server/src/faults.ts). */
export interface ServerFault {
  method: string;
  /** `*` stands for one segment, a final `**` for any rest. */
  path: string;
  answer?: "html" | "truncated" | "status" | "reset";
  status?: number;
  applied?: boolean;
  delayMs?: number;
  count?: number;
  early?: boolean;
}

export interface ServerControl {
  reset(): void;
  setSettings(changes: Record<string, boolean | number>): void;
  failRefresh(mode: "none" | "invalid_grant" | "server_error"): void;
  force401(count: number): void;
  setTokenLifetime(seconds: number): void;
  advanceTime(ms: number): void;
  requests(): Array<{ method: string; path: string }>;
  clearRequests(): void;
  /** Takes back every fault added. */
  clearFaults(): void;
  holdNextSyncAnswer(): void;
  releaseSyncAnswers(): void;
  readonly heldSyncAnswers: number;
  addFault(fault: ServerFault): void;
  /** A hostile server's named rewrite of its answers (test_server/src/hostileKinds.ts). */
  hostile(kind: string, params?: Record<string, unknown>): void;
  /** A rewrite of the matching answers, written by the test itself. */
  addRewrite(rule: HostileRule): void;
  clearHostile(): void;
  /** How many fault hits are still to come. */
  readonly pendingFaults: number;
}

export interface TestServer {
  url: string;
  control: ServerControl;
  close(): Promise<void>;
}

// Loaded by address so that this project's type check stays out of the server's sources.
const SERVER_MODULE = new URL("../../../test_server/src/server.ts", import.meta.url).href;

/** Quick to derive, yet accepted by the server. */
export const TEST_KDF = { kdf: 0, kdfIterations: 100_000 } as const;
export const PASSWORD = "correct horse battery staple";

export interface StoreWorld {
  server: TestServer;
  storage: MemoryStorage;
  /** The cached syncs, kept like the storage across restarts. */
  syncCache: MemorySyncCache;
  host: FakeHost;
  /** The store of this "page"; `restart` makes a new one over the same storage. */
  store: AppStore;
  restart(): Promise<AppStore>;
  /** Waits for the silent sync an unlock started and for the protected writes. */
  settle(): Promise<void>;
  /** Registers an account on the server and logs it in through the store. */
  signUp(email: string, password?: string): Promise<void>;
  /** The active account's whole cached copy as the store sees it: the stored bytes and the changes in memory. */
  cachedSync(): Promise<SyncData | undefined>;
  /** An account's whole copy as the cache stores it, once the writes have been made. */
  storedSync(userId: string): Promise<SyncData | undefined>;
  /** Logs an account in again (another device would do the same) and returns what the login screen hands over. */
  login(email: string, password?: string): ReturnType<typeof logInFromNode>;
}

/** Another in-memory server on its own port, for tests of several servers; the caller closes it. */
export async function startTestServer(): Promise<TestServer> {
  const module = (await import(/* @vite-ignore */ SERVER_MODULE)) as {
    createVaultServer(options: { port: number; host: string }): Promise<TestServer>;
  };
  const server = await module.createVaultServer({ port: 0, host: "127.0.0.1" });
  server.control.setSettings({ rateLimit: false });
  return server;
}

export function useStoreWorld(): StoreWorld {
  const world = {} as StoreWorld;
  beforeAll(async () => {
    world.server = await startTestServer();
  });
  afterAll(() => world.server.close());
  beforeEach(() => {
    world.server.control.reset();
    world.server.control.setSettings({ rateLimit: false });
    world.storage = new MemoryStorage();
    world.syncCache = new MemorySyncCache();
    world.host = new FakeHost();
    installHost(world.host);
    setClientStorage(world.storage);
    setServerUrl(world.server.url);
    setPlatformFetch(standardFetch);
    world.store = createAppStore({ storage: world.storage, syncCache: world.syncCache });
  });
  world.restart = async () => {
    await world.store.whenPersisted();
    world.store = createAppStore({ storage: world.storage, syncCache: world.syncCache });
    await world.store.autoUnlockAtStart();
    await world.settle();
    return world.store;
  };
  world.settle = async () => {
    // A sync after a change begins a turn after the one it waited for has ended.
    do {
      await vi.waitFor(() => {
        if (world.store.getState().syncing) throw new Error("still syncing");
      });
      await new Promise((turn) => setTimeout(turn, 0));
    } while (world.store.getState().syncing);
    await world.store.whenPersisted();
  };
  world.cachedSync = () => world.store.cachedSync();
  world.storedSync = async (userId) => {
    await world.store.whenPersisted();
    const copy = world.syncCache.copies.get(userId);
    return copy && wholeSync(copy.body, copy);
  };
  world.login = (email, password = PASSWORD) => logInFromNode(world.server.url, email, password);
  world.signUp = async (email, password = PASSWORD) => {
    await registerAccount({ email, name: email.split("@")[0], password, hint: "", kdf: TEST_KDF });
    await world.store.getState().completeLogin(await world.login(email, password));
    await world.settle();
  };
  return world;
}
