import { describe, expect, it } from "vitest";
import { biometricKeyName } from "./biometrics";
import { createAppStore } from "./createAppStore";
import { BIOMETRICS_GONE_MESSAGE } from "./unlockActions";
import { TIMEOUT_NEVER } from "./settings";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();

/** Every secret of the session as plain text, none of which may appear in storage. */
function plainSecrets(): string[] {
  const { account, unlockedKeys } = state();
  const secrets = [PASSWORD];
  if (account?.tokens) secrets.push(account.tokens.accessToken, account.tokens.refreshToken);
  if (unlockedKeys) secrets.push(unlockedKeys.userKey.toB64());
  return secrets;
}

describe("starting and logging in", () => {
  it("starts logged out without records, and locked with one", async () => {
    expect(state().status).toBe("loggedOut");
    await world.signUp("ada@example.com");
    expect(state()).toMatchObject({ status: "unlocked", addingAccount: false });
    expect(state().accounts.map((a) => a.email)).toEqual(["ada@example.com"]);
    expect(state().account?.sync?.head.profile.email).toBe("ada@example.com");

    const secrets = plainSecrets();
    await world.restart();
    expect(state().status).toBe("locked");
    expect(state().unlockedKeys).toBeNull();
    expect(state().account?.tokens?.refreshToken).toBe(secrets[2]);
    for (const secret of secrets) expect(world.storage.dump()).not.toContain(secret);
  });

  it("unlocks by password and refuses a wrong one, leaving the account locked", async () => {
    await world.signUp("ada@example.com");
    await world.restart();
    await expect(state().unlockWithPassword("wrong")).rejects.toThrow("Invalid master password");
    expect(state().status).toBe("locked");
    await state().unlockWithPassword(PASSWORD);
    expect(state().status).toBe("unlocked");
    expect(state().unlockedKeys?.userKey).toBeDefined();
  });

  it("logging in again to a stored account keeps its PIN key, biometric flag, cached vault and place", async () => {
    await world.signUp("ada@example.com");
    await world.signUp("bob@example.com");
    await state().switchAccount(state().accounts[0].userId);
    await state().unlockWithPassword(PASSWORD);
    await state().updateSettings({ pinLockOnRestart: false });
    await state().setPin("1234");
    await state().setBiometricUnlock(true);
    const before = state().account!;
    state().beginAddAccount();
    await state().completeLogin(await world.login("ada@example.com"));
    const after = state().account!;
    expect(after.pinProtectedUserKey).toBe(before.pinProtectedUserKey);
    expect(after.biometricUnlock).toBe(true);
    expect(after.sync).toBeDefined();
    expect(state().accounts.map((a) => a.email)).toEqual(["ada@example.com", "bob@example.com"]);
  });
});

describe("lock, time-out and log out", () => {
  it("lock drops keys and vault but keeps the records", async () => {
    await world.signUp("ada@example.com");
    state().lock();
    expect(state()).toMatchObject({ status: "locked", unlockedKeys: null });
    expect(state().vault.ciphers).toEqual([]);
    expect(state().account?.email).toBe("ada@example.com");
  });

  it.each([
    ["lock", "locked", 1],
    ["logout", "loggedOut", 0],
  ] as const)("timeoutNow with action %s ends %s", async (timeoutAction, status, stored) => {
    await world.signUp("ada@example.com");
    state().updateSettings({ timeoutAction });
    state().timeoutNow();
    expect(state().status).toBe(status);
    expect(Object.keys(world.storage.json("qk.accounts"))).toHaveLength(stored);
  });

  it("logging out the only account removes the active id", async () => {
    await world.signUp("ada@example.com");
    state().logout();
    expect(state()).toMatchObject({ status: "loggedOut", account: null, accounts: [] });
    expect(world.storage.getItem("qk.activeUserId")).toBeNull();
  });

  it("logging out one of several makes the first stored account active, unlocked at once under Never", async () => {
    await world.signUp("ada@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    await world.signUp("bob@example.com");
    expect(state().account?.email).toBe("bob@example.com");
    state().logout();
    expect(state()).toMatchObject({ status: "locked", addingAccount: false });
    expect(state().account?.email).toBe("ada@example.com");
    await expect.poll(() => state().status).toBe("unlocked");
    expect(world.storage.getItem("qk.activeUserId")).toBe(state().account?.userId);
  });

  it("a refused token refresh tells the user and logs the account out", async () => {
    await world.signUp("ada@example.com");
    world.server.control.failRefresh("invalid_grant");
    world.server.control.force401(1);
    await expect(state().sync()).rejects.toThrow();
    expect(state().status).toBe("loggedOut");
    expect(state().toasts.map((t) => t.message)).toContain("Your session has expired. Please log in again.");
  });
});

describe("several accounts", () => {
  it("switching locks the account left behind and writes nothing into it", async () => {
    await world.signUp("ada@example.com");
    await world.signUp("bob@example.com");
    const ada = state().accounts[0].userId;
    const bobStored = world.storage.json("qk.accounts")[state().account!.userId];
    await state().switchAccount(ada);
    expect(state()).toMatchObject({ status: "locked", unlockedKeys: null });
    expect(state().account?.email).toBe("ada@example.com");
    expect(world.storage.json("qk.accounts")[bobStored.userId]).toEqual(bobStored);
    await state().switchAccount("nobody");
    expect(state().account?.userId).toBe(ada);
  });

  it("adds up to five accounts; the sixth is refused with a toast", async () => {
    for (const name of ["a", "b", "c", "d", "e"]) await world.signUp(`${name}@example.com`);
    const before = state();
    state().beginAddAccount();
    expect(state().toasts.at(-1)).toMatchObject({ message: "You can have up to 5 accounts", kind: "error" });
    expect(state()).toMatchObject({ status: before.status, addingAccount: false, unlockedKeys: before.unlockedKeys });
  });

  it("adding then cancelling returns to the stored active account, locked", async () => {
    await world.signUp("ada@example.com");
    state().beginAddAccount();
    expect(state()).toMatchObject({ status: "loggedOut", addingAccount: true, unlockedKeys: null });
    expect(state().account?.email).toBe("ada@example.com");
    state().cancelAddAccount();
    expect(state()).toMatchObject({ status: "locked", addingAccount: false });
  });

  it("an unlock that finishes after a switch is dropped", async () => {
    await world.signUp("ada@example.com");
    await world.signUp("bob@example.com");
    state().lock();
    const unlocking = state().unlockWithPassword(PASSWORD);
    await state().switchAccount(state().accounts[0].userId);
    await unlocking;
    expect(state()).toMatchObject({ status: "locked", unlockedKeys: null });
    expect(state().account?.email).toBe("ada@example.com");
  });
});

describe("PIN unlock", () => {
  it("with lock on restart, the PIN works only after one master-password unlock", async () => {
    await world.signUp("Ada@Example.com");
    await state().setPin("4321");
    expect(state().canUnlockWithPin()).toBe(true);
    expect(state().account?.pinProtectedUserKey ?? null).toBeNull();
    await world.restart();
    expect(state().canUnlockWithPin()).toBe(false);
    await expect(state().unlockWithPin("4321")).rejects.toThrow("PIN unlock is not set up");
    await state().unlockWithPassword(PASSWORD);
    state().lock();
    expect(state().canUnlockWithPin()).toBe(true);
    await expect(state().unlockWithPin("0000")).rejects.toThrow("Invalid PIN");
    await state().unlockWithPin("4321");
    expect(state().status).toBe("unlocked");
  });

  it("without lock on restart, the PIN works right after a restart; clearing removes every trace", async () => {
    await world.signUp("ada@example.com");
    state().updateSettings({ pinLockOnRestart: false });
    await state().setPin("4321");
    await world.restart();
    expect(state().canUnlockWithPin()).toBe(true);
    await state().unlockWithPin("4321");
    const userId = state().account!.userId;
    await state().setPin(null);
    expect(state().canUnlockWithPin()).toBe(false);
    expect(world.storage.getItem(`qk.encPin.${userId}`)).toBeNull();
    expect(world.storage.json("qk.accounts")[userId].pinProtectedUserKey).toBeNull();
  });

  it("setting a PIN needs the vault unlocked", async () => {
    await world.signUp("ada@example.com");
    state().lock();
    await expect(state().setPin("1")).rejects.toThrow("Vault is locked");
  });
});

describe("biometric unlock", () => {
  it("stores the user key after the system check and unlocks with it", async () => {
    await world.signUp("ada@example.com");
    await state().setBiometricUnlock(true);
    const userId = state().account!.userId;
    expect(world.host.credentials.get(biometricKeyName(userId))).toBe(state().unlockedKeys!.userKey.toB64());
    await world.restart();
    await state().unlockWithBiometrics();
    expect(state().status).toBe("unlocked");
  });

  it("a refused check fails enabling and changes nothing", async () => {
    await world.signUp("ada@example.com");
    world.host.verification = "cancel";
    await expect(state().setBiometricUnlock(true)).rejects.toThrow("Biometric verification failed");
    expect(state().account?.biometricUnlock).toBeFalsy();
  });

  it.each([
    ["removed outside the program", (key: string) => world.host.credentials.delete(key)],
    ["a key of another account", (key: string) => world.host.credentials.set(key, btoa("x".repeat(64)))],
    ["damaged", (key: string) => world.host.credentials.set(key, "not base64!")],
  ])("a secret %s fails with the set-up message and clears the flag", async (_case, spoil) => {
    await world.signUp("ada@example.com");
    await state().setBiometricUnlock(true);
    const key = biometricKeyName(state().account!.userId);
    state().lock();
    spoil(key);
    await expect(state().unlockWithBiometrics()).rejects.toThrow(BIOMETRICS_GONE_MESSAGE);
    expect(state()).toMatchObject({ status: "locked", unlockedKeys: null });
    expect(state().account?.biometricUnlock).toBe(false);
    expect(world.host.credentials.has(key)).toBe(false);
  });

  it("turning it off removes the secret; a removal the keyring refuses fails and keeps it on", async () => {
    await world.signUp("ada@example.com");
    await state().setBiometricUnlock(true);
    const key = biometricKeyName(state().account!.userId);
    world.host.removeRefusal = "Couldn't access platform secure storage: Cannot unlock collection";
    await expect(state().setBiometricUnlock(false)).rejects.toThrow("Cannot unlock collection");
    expect(state().account?.biometricUnlock).toBe(true);
    expect(world.host.credentials.has(key)).toBe(true);
    world.host.removeRefusal = null;
    await state().setBiometricUnlock(false);
    expect(state().account?.biometricUnlock).toBe(false);
    expect(world.host.credentials.has(key)).toBe(false);
    // Nothing stored any more is no failure.
    await state().setBiometricUnlock(false);
  });

  it("logging out removes the biometric secret", async () => {
    await world.signUp("ada@example.com");
    await state().setBiometricUnlock(true);
    state().logout();
    await expect.poll(() => world.host.credentials.size).toBe(0);
  });
});

describe("the time-out Never", () => {
  it("unlocks at start without a prompt, and leaving it removes every account's key", async () => {
    await world.signUp("ada@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    await world.signUp("bob@example.com");
    await world.restart();
    expect(state().status).toBe("unlocked");
    expect(world.storage.dump()).not.toContain(state().unlockedKeys!.userKey.toB64());

    state().updateSettings({ vaultTimeout: 15 });
    await world.store.whenPersisted();
    for (const record of Object.values<any>(world.storage.json("qk.accounts"))) expect(record.autoUnlockKey).toBeNull();
    await world.restart();
    expect(state().status).toBe("locked");
  });

  it("an account without a key stays locked at start until unlocked by hand", async () => {
    await world.signUp("ada@example.com");
    await world.signUp("bob@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    await state().switchAccount(state().accounts[0].userId);
    await world.restart();
    expect(state()).toMatchObject({ status: "locked" });
    await state().unlockWithPassword(PASSWORD);
    await world.restart();
    expect(state().status).toBe("unlocked");
  });

  it("a stored key that does not open the account is removed and the account stays locked", async () => {
    await world.signUp("ada@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    await world.store.whenPersisted();
    const userId = state().account!.userId;
    const accounts = world.storage.json("qk.accounts");
    accounts[userId].autoUnlockKey = btoa("k".repeat(64)); // an older plain form, but the wrong key
    world.storage.setItem("qk.accounts", JSON.stringify(accounts));
    await world.restart();
    expect(state().status).toBe("locked");
    await world.store.whenPersisted();
    expect(world.storage.json("qk.accounts")[userId].autoUnlockKey).toBeNull();
  });
});

it("a new store over the same storage with no protection keeps secrets in memory only", async () => {
  world.host.protectionWorks = false;
  await world.signUp("ada@example.com");
  await world.store.whenPersisted();
  const tokens = state().account!.tokens!;
  expect(world.storage.dump()).not.toContain(tokens.refreshToken);
  expect(state().account?.tokens).toEqual(tokens);
  const fresh = createAppStore({ storage: world.storage, syncCache: world.syncCache });
  await fresh.autoUnlockAtStart();
  expect(fresh.getState().account?.tokens).toBeNull();
});
