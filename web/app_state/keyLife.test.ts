// The life of the keyring key behind each stored secret: made when the secret
// is kept, removed when it is given up. After the giving up, the record of
// before (what a log, a refused write or another program's write leaves on the
// disk) opens nothing, and the next start says so once.
import { describe, expect, it, vi } from "vitest";
import { protectionKeyOf, isKeyGone, keyNotRemovedMessage, unprotectText } from "./protection";
import { TIMEOUT_NEVER } from "./settings";
import { loggedOutMessage, NEVER_GONE_MESSAGE, PIN_GONE_MESSAGE } from "./startUp";
import { useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();

/** Every protected text in storage (a stored record's fields sit inside its JSON). */
function protectedTexts(): string[] {
  return world.storage.dump().match(/qkp[12]:[A-Za-z0-9+/=:_-]+/g) ?? [];
}

/** What the texts open to, together with the keyring, in a new run of the host. */
async function whatOpens(texts: string[]): Promise<string[]> {
  world.host.restartHost();
  const opened: string[] = [];
  for (const text of texts) {
    try {
      opened.push(await unprotectText(text));
    } catch (error) {
      if (!isKeyGone(error)) throw error;
    }
  }
  return opened;
}

/** The program ends and starts again: the host with it. */
async function restartProgram() {
  world.host.restartHost();
  await world.restart();
}

const messages = () => state().toasts.map((toast) => toast.message);

interface Case {
  name: string;
  /** Logs in and keeps what the case gives up; answers the secrets that must not open afterwards and those that must. */
  setUp(): Promise<{ givenUp: string[]; kept: string[] }>;
  giveUp(): Promise<void> | void;
  /** The next start over the record of before. */
  after(message: (text: string) => void): void;
}

async function signUpUnderNever(email: string) {
  await world.signUp(email);
  state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
  await world.settle();
  const { account, unlockedKeys } = state();
  return { refreshToken: account!.tokens!.refreshToken, userKey: unlockedKeys!.userKey.toB64(), email };
}

const cases: Case[] = [
  {
    name: "log-out",
    async setUp() {
      const ada = await signUpUnderNever("ada@example.com");
      return { givenUp: [ada.refreshToken, ada.userKey], kept: [] };
    },
    giveUp: () => state().logout(),
    after(message) {
      expect(state()).toMatchObject({ status: "loggedOut", account: null, accounts: [] });
      message(loggedOutMessage("ada@example.com"));
    },
  },
  {
    name: "removing one of two accounts",
    async setUp() {
      const ada = await signUpUnderNever("ada@example.com");
      state().lock();
      const bob = await signUpUnderNever("bob@example.com");
      return { givenUp: [bob.refreshToken, bob.userKey], kept: [ada.refreshToken] };
    },
    giveUp: () => state().logout(),
    after(message) {
      expect(state().accounts.map((a) => a.email)).toEqual(["ada@example.com"]);
      expect(state().account?.email).toBe("ada@example.com");
      message(loggedOutMessage("bob@example.com"));
    },
  },
  {
    name: "Never → 15 minutes",
    async setUp() {
      const ada = await signUpUnderNever("ada@example.com");
      return { givenUp: [ada.userKey], kept: [ada.refreshToken] };
    },
    giveUp: () => state().updateSettings({ vaultTimeout: 15 }),
    after(message) {
      expect(state()).toMatchObject({ status: "locked", unlockedKeys: null });
      expect(state().settings.vaultTimeout).toBe(15);
      expect(state().account?.autoUnlockKey).toBeNull();
      message(NEVER_GONE_MESSAGE);
    },
  },
  {
    name: "the PIN cleared",
    async setUp() {
      await world.signUp("ada@example.com");
      state().updateSettings({ pinLockOnRestart: false });
      await state().setPin("1234");
      await world.settle();
      const { account } = state();
      return { givenUp: [account!.pinProtectedUserKey!], kept: [account!.tokens!.refreshToken] };
    },
    giveUp: () => state().setPin(null),
    after(message) {
      expect(state().status).toBe("locked");
      expect(state().canUnlockWithPin()).toBe(false);
      message(PIN_GONE_MESSAGE);
    },
  },
];

describe("the key of a secret given up", () => {
  it.each(cases)("$name: removes the key, so the record of before opens nothing of it, and the next start says so once", async (c) => {
    const { givenUp, kept } = await c.setUp();
    const keysBefore = new Set(world.host.namedKeys.keys());
    const before = new Map(world.storage.values);
    const textsBefore = protectedTexts();
    // What the record of before holds opens while the secret is kept.
    const openBefore = (await whatOpens(textsBefore)).join("\n");
    for (const secret of [...givenUp, ...kept]) expect(openBefore).toContain(secret);

    await c.giveUp();
    await world.settle();
    const removed = [...keysBefore].filter((key) => !world.host.namedKeys.has(key));
    expect(removed.length).toBeGreaterThan(0);
    expect(world.host.forgetCalls).toEqual(expect.arrayContaining(removed));

    // The disk kept none of it: what it holds is the record of before.
    world.storage.values.clear();
    for (const [key, value] of before) world.storage.values.set(key, value);
    const openAfter = (await whatOpens(textsBefore)).join("\n");
    for (const secret of givenUp) expect(openAfter).not.toContain(secret);
    for (const secret of kept) expect(openAfter).toContain(secret);

    vi.spyOn(console, "warn").mockImplementation(() => {});
    await restartProgram();
    c.after((text) => expect(messages()).toEqual([text]));
    const openNow = (await whatOpens(protectedTexts())).join("\n");
    for (const secret of givenUp) expect(openNow).not.toContain(secret);

    // Said once: the start wrote the giving up again, and the next start finds nothing to say.
    await restartProgram();
    expect(messages()).toEqual([]);
    vi.restoreAllMocks();
  });
});

describe("the key of a secret kept", () => {
  it.each([
    ["tokens", "the tokens of a login"],
    ["autoUnlockKey", 'the user key under "Never"'],
    ["pinProtectedUserKey", "the user key under a PIN that outlives a restart"],
  ])("%s: %s is stored only under a key of its own, which outlives the run", async (field) => {
    await world.signUp("ada@example.com");
    if (field === "autoUnlockKey") state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    if (field === "pinProtectedUserKey") {
      state().updateSettings({ pinLockOnRestart: false });
      await state().setPin("1234");
    }
    await world.settle();
    const stored = Object.values<Record<string, unknown>>(world.storage.json("qk.accounts"))[0][field];
    const key = protectionKeyOf(stored);
    expect(key).toMatch(new RegExp(`^${field}-[0-9a-f]{32}$`));
    expect(world.host.namedKeys.has(key!)).toBe(true);

    await restartProgram();
    expect(messages()).toEqual([]);
    if (field === "autoUnlockKey") expect(state().status).toBe("unlocked");
    if (field === "pinProtectedUserKey") {
      await state().unlockWithPin("1234");
      expect(state().status).toBe("unlocked");
    }
    expect(world.host.namedKeys.has(key!)).toBe(true);
  });

  it("a PIN set while the keyring is slow to make its key is stored when setting it resolves", async () => {
    await world.signUp("ada@example.com");
    await world.settle();
    state().updateSettings({ pinLockOnRestart: false });
    let release!: () => void;
    world.host.protectionHeld = new Promise((done) => (release = done));
    let resolved = false;
    const setting = state()
      .setPin("1234")
      .then(() => (resolved = true));
    await new Promise((done) => setTimeout(done, 20));
    expect(resolved).toBe(false);
    release();
    world.host.protectionHeld = null;
    await setting;
    // The program may end right after "PIN unlock enabled": the stored record already has the key.
    const stored = Object.values<Record<string, unknown>>(world.storage.json("qk.accounts"))[0].pinProtectedUserKey;
    expect(protectionKeyOf(stored)).toMatch(/^pinProtectedUserKey-/);
  });

  it("a PIN that asks for the master password after a restart keeps no key for one", async () => {
    await world.signUp("ada@example.com");
    const keys = world.host.namedKeys.size;
    await state().setPin("1234");
    await world.settle();
    expect(world.host.namedKeys.size).toBe(keys);
    expect([...world.host.namedKeys.keys()].some((key) => key.startsWith("pinProtectedUserKey-"))).toBe(false);
  });

  it("a record of the version before, under the per-user key, opens and is rewritten under keys of its own", async () => {
    await world.signUp("ada@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    await world.settle();
    const { tokens, autoUnlockKey } = state().account!;
    // As that version stored it: each secret under the one per-user key.
    const accounts = world.storage.json("qk.accounts");
    const record = Object.values<Record<string, unknown>>(accounts)[0];
    record.tokens = `qkp1:${await world.host.bridge.invoke("protect_text", { text: JSON.stringify(tokens) })}`;
    record.autoUnlockKey = `qkp1:${await world.host.bridge.invoke("protect_text", { text: autoUnlockKey })}`;
    world.storage.setItem("qk.accounts", JSON.stringify(accounts));
    world.host.namedKeys.clear();

    await restartProgram();
    expect(state().status).toBe("unlocked");
    expect(state().account?.tokens).toEqual(tokens);
    const stored = Object.values<Record<string, unknown>>(world.storage.json("qk.accounts"))[0];
    expect(protectionKeyOf(stored.tokens)).toMatch(/^tokens-/);
    expect(protectionKeyOf(stored.autoUnlockKey)).toMatch(/^autoUnlockKey-/);
  });
});

describe("a key the keyring does not remove", () => {
  it("is said with the keyring's reason, and the log-out holds all the same", async () => {
    await world.signUp("ada@example.com");
    world.host.forgetRefusal = "Platform secure storage failure: the keyring is locked";
    state().logout();
    await world.settle();
    expect(state().status).toBe("loggedOut");
    expect(messages()).toEqual([keyNotRemovedMessage(new Error("Platform secure storage failure: the keyring is locked"))]);
    // One removal for each of the account's keys (its tokens', its organisations'), none asked again.
    expect(world.host.forgetCalls).toHaveLength(2);
    expect(new Set(world.host.forgetCalls).size).toBe(2);
  });
});
