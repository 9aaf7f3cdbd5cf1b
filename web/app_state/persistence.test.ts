import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setClientStorage, setPlatformFetch } from "../server_api";
import { registeredTokenStore } from "../server_api/tokenStore";
import { SymmetricKey } from "../vault_crypto";
import { createAppStore } from "./createAppStore";
import { protectionKeyOf, unprotectText } from "./protection";
import { DEFAULT_SETTINGS } from "./settings";
import { FakeHost, installHost } from "./test/fakeHost";
import { MemoryStorage } from "./test/memoryStorage";

let storage: MemoryStorage;
let host: FakeHost;

beforeEach(() => {
  storage = new MemoryStorage();
  host = new FakeHost();
  installHost(host);
  setClientStorage(storage);
  // These stores never reach a server: every sync fails quietly.
  setPlatformFetch(async () => {
    throw new Error("offline");
  });
});

afterEach(() => {
  vi.useRealTimers();
});

const tokens = { accessToken: "access-AAA", refreshToken: "refresh-BBB" };

function record(userId: string, extra: Record<string, unknown> = {}) {
  return {
    serverUrl: "https://vault.example",
    userId,
    email: `${userId}@example.com`,
    name: userId,
    kdf: { kdf: 0, kdfIterations: 100000 },
    protectedUserKey: "2.x|y|z",
    encPrivateKey: null,
    localPasswordHash: "hash",
    ...extra,
  };
}

function protectedBy(user: string, text: string): string {
  return `qkp1:${Buffer.from(`${user}|${text}`).toString("base64")}`;
}

/** A stored secret under a keyring key of its own, named for its field, that opens to `text`. */
async function expectUnderOwnKey(stored: unknown, field: string, text: string): Promise<void> {
  expect(protectionKeyOf(stored)).toMatch(new RegExp(`^${field}-[0-9a-f]{32}$`));
  expect(await unprotectText(stored as string)).toBe(text);
}

async function startStore() {
  const store = createAppStore({ storage });
  await store.autoUnlockAtStart();
  await store.whenPersisted();
  return store;
}

describe("settings", () => {
  it("a stored record without a key takes its default; a key the defaults lack stays and is written back", async () => {
    storage.setItem("qk.settings", JSON.stringify({ theme: "light", futureKey: 7, generator: { type: "passphrase" } }));
    const store = await startStore();
    const settings = store.getState().settings;
    expect(settings).toMatchObject({ theme: "light", vaultTimeout: 15, clearClipboard: 0 });
    expect(settings.generator.type).toBe("passphrase");
    expect(settings.generator.password).toEqual(DEFAULT_SETTINGS.generator.password);
    store.getState().updateSettings({ showIcons: false });
    expect(storage.json("qk.settings")).toMatchObject({ futureKey: 7, showIcons: false, theme: "light" });
  });

  it("unreadable settings fall back to the defaults", () => {
    storage.setItem("qk.settings", "{not json");
    expect(createAppStore({ storage }).getState().settings).toEqual(DEFAULT_SETTINGS);
  });
});

describe("the stored accounts", () => {
  it("an active id naming no record makes the first record active without rewriting the id", () => {
    storage.setItem("qk.accounts", JSON.stringify({ u1: record("u1"), u2: record("u2") }));
    storage.setItem("qk.activeUserId", "gone");
    const state = createAppStore({ storage }).getState();
    expect(state.status).toBe("locked");
    expect(state.account?.userId).toBe("u1");
    expect(state.accounts.map((a) => a.userId)).toEqual(["u1", "u2"]);
    expect(storage.getItem("qk.activeUserId")).toBe("gone");
  });

  it("the older single record is converted once, and its plain tokens are rewritten protected", async () => {
    storage.setItem("qk.account", JSON.stringify(record("u1", { tokens })));
    const store = await startStore();
    expect(storage.getItem("qk.account")).toBeNull();
    expect(storage.getItem("qk.activeUserId")).toBe("u1");
    expect(store.getState().account?.tokens).toEqual(tokens);
    const stored = storage.json("qk.accounts").u1;
    await expectUnderOwnKey(stored.tokens, "tokens", JSON.stringify(tokens));
    expect(storage.dump()).not.toContain("refresh-BBB");
  });

  it("when both forms are present the older record is ignored and left in place", () => {
    storage.setItem("qk.accounts", JSON.stringify({ u2: record("u2") }));
    storage.setItem("qk.account", JSON.stringify(record("u1")));
    const state = createAppStore({ storage }).getState();
    expect(state.accounts.map((a) => a.userId)).toEqual(["u2"]);
    expect(storage.getItem("qk.account")).not.toBeNull();
  });

  it("an unparsable map starts without accounts; the next login starts a new map", async () => {
    storage.setItem("qk.accounts", "{{{");
    const store = createAppStore({ storage });
    expect(store.getState()).toMatchObject({ status: "loggedOut", accounts: [] });
    await store.getState().completeLogin({ account: { ...record("u3"), tokens }, userKey: SymmetricKey.generate() });
    expect(Object.keys(storage.json("qk.accounts"))).toEqual(["u3"]);
  });

  it("an older plain automatic-unlock key is read and rewritten protected", async () => {
    const key = SymmetricKey.generate().toB64();
    storage.setItem("qk.accounts", JSON.stringify({ u1: record("u1", { autoUnlockKey: key }) }));
    const store = await startStore();
    expect(store.getState().account?.autoUnlockKey).toBe(key);
    expect(storage.dump()).not.toContain(key);
  });

  it("a protected value made for another user counts as absent and stays stored until replaced", async () => {
    const foreign = protectedBy("someone-else", JSON.stringify(tokens));
    storage.setItem("qk.accounts", JSON.stringify({ u1: record("u1", { tokens: foreign }) }));
    const store = await startStore();
    expect(store.getState().account?.tokens).toBeNull();
    store.getState().touch();
    store.getState().updateSettings({ vaultTimeout: 5 });
    expect(storage.json("qk.accounts").u1.tokens).toBe(foreign);
  });
});

describe("a full storage", () => {
  it("keeps refreshed tokens in memory and saves the record without its cached sync", async () => {
    const sync = { profile: { email: "u1@example.com" }, ciphers: [], folders: [], collections: [], sends: [], padding: "x".repeat(5_000) };
    storage.setItem("qk.accounts", JSON.stringify({ u1: record("u1", { tokens: protectedBy("tess", JSON.stringify(tokens)), sync }) }));
    storage.setItem("qk.settings", JSON.stringify({ theme: "light" }));
    const store = await startStore();
    storage.quota = 3_000;
    const fresh = { accessToken: "access-NEW", refreshToken: "refresh-BBB" };
    // What the server client does after a successful refresh.
    registeredTokenStore()!.set(fresh, { userId: "u1", refreshToken: "refresh-BBB" });
    expect(store.getState().account?.tokens).toEqual(fresh);
    expect(store.getState().account?.sync).toBeDefined();
    await store.whenPersisted();
    const stored = storage.json("qk.accounts").u1;
    expect(stored.sync).toBeUndefined();
    await expectUnderOwnKey(stored.tokens, "tokens", JSON.stringify(fresh));
    expect(storage.json("qk.settings")).toEqual({ theme: "light" });
  });
});

describe("generator history", () => {
  it("is stored protected, moves a repeated value to the front and keeps 100 entries", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.parse("2025-01-01T00:00:00Z"));
    const store = await startStore();
    for (let i = 1; i <= 100; i++) store.getState().addGeneratorHistory(`value-${i}`);
    vi.setSystemTime(Date.parse("2025-02-01T00:00:00Z"));
    store.getState().addGeneratorHistory("value-50");
    let history = store.getState().generatorHistory;
    expect(history).toHaveLength(100);
    expect(history[0]).toEqual({ value: "value-50", date: "2025-02-01T00:00:00.000Z" });
    store.getState().addGeneratorHistory("value-101");
    history = store.getState().generatorHistory;
    expect(history).toHaveLength(100);
    expect(history.map((e) => e.value)).not.toContain("value-1");
    await store.whenPersisted();
    expect(storage.dump()).not.toContain("value-101");

    const again = await startStore();
    expect(again.getState().generatorHistory).toEqual(history);
    again.getState().clearGeneratorHistory();
    expect(storage.getItem("qk.generatorHistory")).toBeNull();
  });

  it("a plain list from an earlier version is read and rewritten protected; an unreadable one is empty", async () => {
    const list = [{ value: "old-secret", date: "2024-01-01T00:00:00.000Z" }];
    storage.setItem("qk.generatorHistory", JSON.stringify(list));
    expect((await startStore()).getState().generatorHistory).toEqual(list);
    expect(storage.dump()).not.toContain("old-secret");
    host.user = "another-user";
    expect((await startStore()).getState().generatorHistory).toEqual([]);
  });
});

describe("toasts", () => {
  it("leave on their own timers: 2.5 s for success, 5 s for errors", () => {
    vi.useFakeTimers();
    const state = () => store.getState();
    const store = createAppStore({ storage });
    state().toast("Saved");
    state().toast("Broken", "error");
    const [first, second] = state().toasts;
    expect(second.id).toBe(first.id + 1);
    expect(first.kind).toBe("success");
    vi.advanceTimersByTime(2_500);
    expect(state().toasts.map((t) => t.message)).toEqual(["Broken"]);
    vi.advanceTimersByTime(2_500);
    expect(state().toasts).toEqual([]);
  });
});

describe("copy with clearing", () => {
  async function copyStore(clearClipboard: number) {
    const store = createAppStore({ storage });
    store.getState().updateSettings({ clearClipboard });
    return store;
  }

  it.each([
    ["still holding the copied text", () => {}, ""],
    ["holding what another program copied", () => host.copyElsewhere("from elsewhere"), "from elsewhere"],
    ["unreadable, with something else in it", () => host.copyElsewhere(null), null],
  ])("clears the clipboard when the delay ends only when it is ours: %s", async (_case, meanwhile, expected) => {
    vi.useFakeTimers();
    const store = await copyStore(10);
    await store.getState().copy("s3cret", "Password");
    expect(store.getState().toasts.at(-1)?.message).toBe("Password copied");
    meanwhile();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(host.clipboard.text).toBe(expected);
  });

  // The clipboard reads these back otherwise than they were written: line ends as LF, the text ending at the NUL.
  it.each([
    ["a CRLF", "line one\r\nline two"],
    ["a CR", "line one\rline two"],
    ["a NUL", "before\0after"],
  ])("clears a copied value holding %s, and leaves the same text alone once the user copied it", async (_case, value) => {
    vi.useFakeTimers();
    const store = await copyStore(10);
    await store.getState().copy(value, "Notes");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(host.clipboard).toEqual({ text: "", ours: true });

    await store.getState().copy(value, "Notes");
    host.copyElsewhere(value);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(host.clipboard).toEqual({ text: value, ours: false });
  });

  it("two copies within the delay: only the second clearing runs", async () => {
    vi.useFakeTimers();
    const store = await copyStore(10);
    await store.getState().copy("first");
    await vi.advanceTimersByTimeAsync(5_000);
    await store.getState().copy("second");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.clipboard.text).toBe("second");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.clipboard.text).toBe("");
  });

  it("with clearing off nothing is scheduled, and an earlier pending clearing still runs", async () => {
    vi.useFakeTimers();
    const store = await copyStore(10);
    await store.getState().copy("first");
    store.getState().updateSettings({ clearClipboard: 0 });
    await store.getState().copy("second", "");
    expect(store.getState().toasts.at(-1)?.message).toBe("Copied");
    await vi.advanceTimersByTimeAsync(10_000);
    // The pending clearing belonged to "first"; the clipboard now holds "second", so it stays.
    expect(host.clipboard.text).toBe("second");
  });

  it("a failed write toasts and keeps the earlier clearing", async () => {
    vi.useFakeTimers();
    const store = await copyStore(10);
    await store.getState().copy("first");
    host.clipboardWorks = false;
    await store.getState().copy("second");
    expect(store.getState().toasts.at(-1)).toMatchObject({ message: "Could not copy to clipboard", kind: "error" });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(host.clipboard.text).toBe("");
  });

  it("tryCopy tells whether the clipboard took the text", async () => {
    const store = await copyStore(0);
    expect(await store.getState().tryCopy("link", "Send link")).toBe(true);
    host.clipboardWorks = false;
    expect(await store.getState().tryCopy("link", "Send link")).toBe(false);
    expect(store.getState().toasts.map((toast) => toast.message)).toEqual(["Send link copied", "Could not copy to clipboard"]);
  });
});
