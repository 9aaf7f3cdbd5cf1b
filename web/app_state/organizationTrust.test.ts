// The organisation keys and memberships a server hands out, through the whole
// store against the test server: a key other than the one this device first
// had is refused and told once, across syncs and restarts; a membership that
// appears is told once, by name.
import { describe, expect, it } from "vitest";
import { SymmetricKey } from "../vault_crypto";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const told = (text: string) => state().toasts.filter((toast) => toast.message.includes(text)).length;
const serverKey = Buffer.from(SymmetricKey.generate().key).toString("base64");

async function syncAndSettle() {
  await state().sync({ silent: true });
  await world.settle();
}

async function restartAndUnlock() {
  world.host.restartHost();
  await world.restart();
  await state().unlockWithPassword(PASSWORD);
  await world.settle();
}

describe("organisations as this device has seen them", () => {
  it("an organisation made here refuses the server's key, told once, across syncs and a restart", async () => {
    await world.signUp("maker@example.com");
    world.server.control.hostile("swap-organization-key", { name: "Harbor", key: serverKey });
    const id = await state().createOrganization({ name: "Harbor", billingEmail: "maker@example.com", collectionName: "" });
    await world.settle();
    const refused = 'different key for the organization "Harbor"';
    expect(told(refused)).toBe(1);
    expect(state().unlockedKeys!.orgKeys.has(id)).toBe(false);
    expect(state().vault.organizations.find((org) => org.id === id)?.keyOpened).toBe(false);
    await syncAndSettle();
    await restartAndUnlock();
    expect(told(refused)).toBe(0);
    expect(state().unlockedKeys!.orgKeys.has(id)).toBe(false);
    // Its own key, served again, opens it.
    world.server.control.clearHostile();
    await syncAndSettle();
    expect(state().unlockedKeys!.orgKeys.has(id)).toBe(true);
  });

  it("a membership that appears after the first sync is told once by name, and not again after a restart", async () => {
    await world.signUp("member@example.com");
    expect(told("You are now listed as a member")).toBe(0);
    world.server.control.hostile("add-membership", { key: serverKey });
    await syncAndSettle();
    expect(told('You are now listed as a member of the organization "member@example.com"')).toBe(1);
    await syncAndSettle();
    expect(told("You are now listed as a member")).toBe(1);
    await restartAndUnlock();
    expect(told("You are now listed as a member")).toBe(0);
  });
});
