import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setServerUrl } from "../server_api";
import { PASSWORD, startTestServer, type TestServer, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
let other: TestServer;

beforeAll(async () => {
  other = await startTestServer();
});
afterAll(() => other.close());

/** What reached the other server: requests carrying the account's tokens above all. */
function seenByOther() {
  return (other.control.requests() as Array<{ path: string; headers: Record<string, unknown>; body: string }>).map((request) => ({
    path: request.path,
    bearer: String(request.headers.authorization ?? ""),
    body: request.body,
  }));
}

describe("each account talks to its own server", () => {
  it("a cancelled add-account on another server sends none of the account's requests or tokens there", async () => {
    await world.signUp("ada@example.com");
    const tokens = state().account!.tokens!;
    other.control.clearRequests();

    state().beginAddAccount();
    setServerUrl(other.url);
    state().cancelAddAccount();
    await world.settle();
    state().lock();
    // A refused access token makes the next request refresh, which must go to the account's server too.
    world.server.control.force401(1);
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    await state().sync();

    expect(state()).toMatchObject({ status: "unlocked", account: { serverUrl: world.server.url, email: "ada@example.com" } });
    expect(world.store.getState().accounts).toHaveLength(1);
    const leaked = seenByOther().filter(
      (request) => request.bearer.includes(tokens.accessToken.split(".")[1]) || request.body.includes(tokens.refreshToken),
    );
    expect(leaked).toEqual([]);
    expect(seenByOther()).toEqual([]);
    const paths = world.server.control.requests().map((request) => request.path);
    expect(paths).toContain("/identity/connect/token");
  });

  it("a new login and registration use the picker's server, and the new account keeps it", async () => {
    await world.signUp("ada@example.com");
    state().beginAddAccount();
    setServerUrl(other.url);
    const { registerAccount } = await import("../account_flows");
    await registerAccount({ email: "bo@example.com", name: "Bo", password: PASSWORD, hint: "", kdf: { kdf: 0, kdfIterations: 100_000 } });
    await state().logIn("bo@example.com", PASSWORD);
    await world.settle();
    expect(state().account).toMatchObject({ email: "bo@example.com", serverUrl: other.url });
    expect(seenByOther().map((request) => request.path)).toEqual(
      expect.arrayContaining([
        "/identity/accounts/register",
        "/identity/accounts/prelogin",
        "/identity/connect/token",
        "/api/sync?excludeDomains=true",
      ]),
    );

    world.server.control.clearRequests();
    other.control.clearRequests();
    await state().switchAccount(state().accounts.find((account) => account.email === "ada@example.com")!.userId);
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    expect(seenByOther()).toEqual([]);
    expect(world.server.control.requests().some((request) => request.path.startsWith("/api/sync"))).toBe(true);
  });
});

describe("refreshed tokens", () => {
  it("keeps the new refresh token the server hands out, also after a restart", async () => {
    await world.signUp("ada@example.com");
    const before = state().account!.tokens!;
    world.server.control.force401(1);
    await state().sync();
    const after = state().account!.tokens!;
    expect(after.refreshToken).not.toBe(before.refreshToken);
    await world.restart();
    expect(state().account!.tokens).toEqual(after);
  });
});
