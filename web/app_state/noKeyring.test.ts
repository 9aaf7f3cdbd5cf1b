import { describe, expect, it, vi } from "vitest";
import { CipherKind, newCipher } from "../vault_crypto";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();

describe("without a keyring", () => {
  it("after a restart the master password logs the account in afresh, keeping its record", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    world.host.protectionWorks = false;
    await world.signUp("ada@example.com");
    const item = newCipher(CipherKind.SecureNote);
    await state().saveCipher({ ...item, name: "Kept note" });
    state().updateSettings({ pinLockOnRestart: false });
    await state().setPin("1234");
    const before = state().account!;

    await world.restart();
    expect(state()).toMatchObject({ status: "locked", account: { userId: before.userId, tokens: null } });
    // The PIN would open the cached vault without a session; the password logs in afresh.
    expect(state().canUnlockWithPin()).toBe(false);
    world.server.control.clearRequests();
    await state().unlockWithPassword(PASSWORD);
    await world.settle();

    expect(state().status).toBe("unlocked");
    expect(state().account).toMatchObject({
      userId: before.userId,
      serverUrl: world.server.url,
      pinProtectedUserKey: before.pinProtectedUserKey,
    });
    expect(state().account!.tokens?.accessToken).toBeTruthy();
    expect(state().accounts).toHaveLength(1);
    await state().sync();
    expect(state().vault.ciphers.map((cipher) => cipher.name)).toEqual(["Kept note"]);
    const paths = world.server.control.requests().map((request) => request.path);
    expect(paths.slice(0, 2)).toEqual(["/identity/accounts/prelogin", "/identity/connect/token"]);
    vi.restoreAllMocks();
  });
});
