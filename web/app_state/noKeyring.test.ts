import { describe, expect, it, vi } from "vitest";
import { setServerUrl, TwoStepRequiredError } from "../server_api";
import { CipherKind, newCipher, TwoStepProvider } from "../vault_crypto";
import { TIMEOUT_NEVER } from "./settings";
import { PASSWORD, useStoreWorld } from "./test/harness";
import { KEY_NOT_KEPT_MESSAGE } from "./uiSlice";

const world = useStoreWorld();
const state = () => world.store.getState();

describe('the vault time-out "Never"', () => {
  it.each([
    ["with a keyring keeps the key, and says nothing", true, "unlocked"],
    ["without a keyring says at the choice that the next start asks for the password", false, "locked"],
  ])("%s", async (_case, keyring, afterRestart) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    world.host.protectionWorks = keyring;
    await world.signUp("ada@example.com");
    state().updateSettings({ vaultTimeout: TIMEOUT_NEVER });
    await world.settle();
    const told = state().toasts.filter((toast) => toast.message === KEY_NOT_KEPT_MESSAGE);
    expect(told.map((toast) => toast.kind)).toEqual(keyring ? [] : ["error"]);
    await world.restart();
    expect(state().status).toBe(afterRestart);
    vi.restoreAllMocks();
  });
});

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
      // The user key under the PIN is a secret kept for a restart: like the tokens, it lasted the one run.
      pinProtectedUserKey: null,
    });
    expect(state().account!.tokens?.accessToken).toBeTruthy();
    expect(state().accounts).toHaveLength(1);
    await state().sync();
    expect(state().vault.ciphers.map((cipher) => cipher.name)).toEqual(["Kept note"]);
    const paths = world.server.control.requests().map((request) => request.path);
    expect(paths.slice(0, 2)).toEqual(["/identity/accounts/prelogin", "/identity/connect/token"]);
    vi.restoreAllMocks();
  });

  it("a fresh login that asks for its second step completes with the code, on the account's own server, keeping its record", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    world.host.protectionWorks = false;
    await world.signUp("ada@example.com");
    const item = newCipher(CipherKind.SecureNote);
    await state().saveCipher({ ...item, name: "Kept note" });
    state().updateSettings({ pinLockOnRestart: false });
    await state().setPin("1234");
    await state().setBiometricUnlock(true);
    const before = state().account!;
    const control = world.server.control as unknown as TwoStepControl;
    control.setEmailTwoFactor("ada@example.com", true);

    await world.restart();
    // The picker names another server: the account's own is the one asked.
    setServerUrl("http://127.0.0.1:9");
    world.server.control.clearRequests();
    const demand = await state()
      .unlockWithPassword(PASSWORD)
      .catch((error: unknown) => error);
    expect(demand).toBeInstanceOf(TwoStepRequiredError);
    expect((demand as TwoStepRequiredError).providers).toEqual([TwoStepProvider.Email]);
    expect(state().status).toBe("locked");

    await state().sendLoginEmailCode();
    const token = control.lastEmailCode("ada@example.com")!;
    // A wrong code is refused and the keys wait for another try.
    await expect(state().logIn(before.email, "", { provider: TwoStepProvider.Email, token: "000000", remember: false })).rejects.toThrow();
    expect(state().status).toBe("locked");
    await state().logIn(before.email, "", { provider: TwoStepProvider.Email, token, remember: false });
    await world.settle();

    expect(state().status).toBe("unlocked");
    expect(state().account).toMatchObject({
      userId: before.userId,
      serverUrl: world.server.url,
      // The user key under the PIN is a secret kept for a restart: like the tokens, it lasted the one run.
      pinProtectedUserKey: null,
      biometricUnlock: true,
    });
    expect(state().account!.tokens?.accessToken).toBeTruthy();
    expect(state().accounts).toHaveLength(1);
    expect(state().vault.ciphers.map((cipher) => cipher.name)).toEqual(["Kept note"]);
    const paths = world.server.control.requests().map((request) => request.path);
    expect(paths.filter((path) => path.endsWith("/prelogin"))).toHaveLength(1);
    expect(paths.filter((path) => path.endsWith("/connect/token"))).toHaveLength(3);
    vi.restoreAllMocks();
  });

  it("drops the keys of a waiting second step when another account is chosen", async () => {
    world.host.protectionWorks = false;
    await world.signUp("ada@example.com");
    await world.signUp("bob@example.com");
    const ada = state().accounts.find((account) => account.email === "ada@example.com")!;
    (world.server.control as unknown as TwoStepControl).setEmailTwoFactor("ada@example.com", true);
    await world.restart();
    await state().switchAccount(ada.userId);
    await expect(state().unlockWithPassword(PASSWORD)).rejects.toBeInstanceOf(TwoStepRequiredError);
    const bob = state().accounts.find((account) => account.email === "bob@example.com")!;
    await state().switchAccount(bob.userId);
    world.server.control.clearRequests();
    await state().sendLoginEmailCode();
    expect(world.server.control.requests().some((request) => request.path.includes("send-email-login"))).toBe(false);
  });
});

interface TwoStepControl {
  setEmailTwoFactor(email: string, enabled: boolean): void;
  lastEmailCode(email?: string): string | null;
}
