import { describe, expect, it } from "vitest";
import { registerAccount } from "../account_flows";
import { TwoStepRequiredError } from "../server_api";
import { TwoStepProvider } from "../vault_crypto";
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

  it("refuses a wrong password and keeps nothing", async () => {
    await registerAccount({ email: "ada@example.com", name: "Ada", password: PASSWORD, hint: "", kdf: TEST_KDF });
    await expect(state().logIn("ada@example.com", "wrong one")).rejects.toThrow("Username or password is incorrect");
    expect(state()).toMatchObject({ status: "loggedOut", account: null });
    await state().sendLoginEmailCode();
    expect(world.server.control.requests().some((request) => request.path.includes("send-email-login"))).toBe(false);
  });
});
