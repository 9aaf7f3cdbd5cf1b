import { describe, expect, it, vi } from "vitest";
import { registerAccount } from "../account_flows";
import { setPlatformFetch, TwoStepRequiredError } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { TwoStepProvider } from "../vault_crypto";
import { WEAKER_KDF_REFUSED_MESSAGE } from "./logIn";
import { PASSWORD, TEST_KDF, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();

interface TwoStepControl {
  setEmailTwoFactor(email: string, enabled: boolean): void;
  lastEmailCode(email?: string): string | null;
}

describe("logging in through the store", () => {
  it("normalises the e-mail and derives the keys once for the password and its two-step answer", async () => {
    await registerAccount({ email: "ada@example.com", name: "Ada", password: PASSWORD, hint: "", kdf: TEST_KDF });
    const control = world.server.control as unknown as TwoStepControl;
    control.setEmailTwoFactor("ada@example.com", true);
    world.server.control.clearRequests();

    await expect(state().logIn("  Ada@Example.com ", PASSWORD)).rejects.toBeInstanceOf(TwoStepRequiredError);
    expect(state().status).toBe("loggedOut");
    await state().sendLoginEmailCode();
    const token = control.lastEmailCode("ada@example.com")!;
    await state().logIn("  Ada@Example.com ", PASSWORD, { provider: TwoStepProvider.Email, token, remember: false });
    await world.settle();

    expect(state()).toMatchObject({ status: "unlocked", account: { email: "ada@example.com", serverUrl: world.server.url } });
    const paths = world.server.control.requests().map((request) => request.path);
    expect(paths.filter((path) => path.endsWith("/prelogin"))).toHaveLength(1);
    expect(paths.filter((path) => path.endsWith("/connect/token"))).toHaveLength(2);
  });

  it("asks for the sync before the vault is up, and opens the vault from that answer", async () => {
    await registerAccount({ email: "ada@example.com", name: "Ada", password: PASSWORD, hint: "", kdf: TEST_KDF });
    const asked: string[] = [];
    setPlatformFetch((url, request) => {
      if (new URL(url).pathname === "/api/sync") asked.push(state().status);
      return standardFetch(url, request);
    });
    await state().logIn("ada@example.com", PASSWORD);
    await world.settle();
    expect(asked).toEqual(["loggedOut"]);
    expect(state()).toMatchObject({ status: "unlocked", vaultLoaded: true, syncFailure: null });
  });

  it("refuses a wrong password and keeps nothing", async () => {
    await registerAccount({ email: "ada@example.com", name: "Ada", password: PASSWORD, hint: "", kdf: TEST_KDF });
    await expect(state().logIn("ada@example.com", "wrong one")).rejects.toThrow("Username or password is incorrect");
    expect(state()).toMatchObject({ status: "loggedOut", account: null });
    await state().sendLoginEmailCode();
    expect(world.server.control.requests().some((request) => request.path.includes("send-email-login"))).toBe(false);
  });
});

describe("key settings weaker than this device knows", () => {
  const tokenRequests = () => world.server.control.requests().filter((request) => request.path.endsWith("/connect/token"));

  it.each([
    ["no", false],
    ["yes", true],
  ])("a first log-in with PBKDF2 below 100,000 asks first; answered %s", async (_answer, agreed) => {
    await registerAccount({ email: "ada@example.com", name: "Ada", password: PASSWORD, hint: "", kdf: TEST_KDF });
    world.server.control.hostile("weaker-prelogin", { kdfIterations: 5000 });
    world.server.control.clearRequests();
    const ask = vi.fn(async () => agreed);
    const login = state().logIn("ada@example.com", PASSWORD, undefined, ask);
    // The server has the account at 100,000: a hash derived with 5,000 is refused.
    await expect(login).rejects.toThrow(agreed ? "Username or password is incorrect" : WEAKER_KDF_REFUSED_MESSAGE);
    expect(ask).toHaveBeenCalledWith(expect.stringContaining("only 5,000 iterations"));
    expect(tokenRequests()).toHaveLength(agreed ? 1 : 0);
  });

  it("a stored account logged in afresh asks what changed; a refusal sends no hash and opens the stored vault", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    world.host.protectionWorks = false;
    await world.signUp("ada@example.com");
    await world.restart();
    world.server.control.hostile("weaker-prelogin", { kdfIterations: 5000 });
    world.server.control.clearRequests();
    const ask = vi.fn(async () => false);
    await state().unlockWithPassword(PASSWORD, ask);
    expect(ask).toHaveBeenCalledWith(expect.stringContaining("PBKDF2 iterations: 5,000 instead of 100,000"));
    expect(state()).toMatchObject({ status: "unlocked", account: { tokens: null, kdf: TEST_KDF } });
    expect(state().toasts.map((toast) => toast.message)).toContain(WEAKER_KDF_REFUSED_MESSAGE);
    expect(tokenRequests()).toEqual([]);
    vi.restoreAllMocks();
  });
});
