import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { jsonRewrite } from "../../test_server/src/hostile";
import { EMAIL_REFUSED_MESSAGE } from "./heldOverSync";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const EMAIL = "ada@example.com";

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await world.signUp(EMAIL);
});
afterEach(() => vi.restoreAllMocks());

// The e-mail address is the salt of the master key: the vault here opens only under the one it was made with.
describe("a sync whose profile names an e-mail address", () => {
  it.each([
    ["another address: the account's own is kept, and told once", "mallory@example.com", EMAIL, 1],
    ["the same address written otherwise: it is taken, untold", "Ada@Example.com", "Ada@Example.com", 0],
  ])("%s; the master password still unlocks", async (_case, served, kept, told) => {
    const rewrite = jsonRewrite((body) => void (body.profile.email = served));
    world.server.control.addRewrite({ method: "GET", path: "/api/sync", rewrite });
    await state().sync();
    await state().sync({ silent: true });
    expect(state().account!.email).toBe(kept);
    expect(state().toasts.filter((toast) => toast.message === EMAIL_REFUSED_MESSAGE)).toHaveLength(told);
    await world.restart();
    await state().unlockWithPassword(PASSWORD);
    expect(state().status).toBe("unlocked");
  });
});
