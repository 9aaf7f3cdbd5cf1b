import { beforeEach, describe, expect, it, vi } from "vitest";
import { CipherKind, newCipher } from "../vault_crypto";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const item = () => state().vault.ciphers.find((cipher) => cipher.name === "Item")!;
const names = (list: Array<{ name: string }>) => list.map((entry) => entry.name).sort();
const file = { name: "notes.txt", arrayBuffer: async () => new TextEncoder().encode("attached").buffer as ArrayBuffer };

let org: string;

beforeEach(async () => {
  await world.signUp("ada@example.com");
  await state().saveCipher({ ...newCipher(CipherKind.Login), name: "Item" });
  org = await state().createOrganization({ name: "Acme", billingEmail: "ada@example.com", collectionName: "First" });
  await world.settle();
});

/** Until the server has seen the action's last write, and its answer has had time to come back. */
async function writeArrived(method: string, path: RegExp, before: number): Promise<void> {
  await vi.waitFor(() => {
    const after = world.server.control.requests().slice(before);
    if (!after.some((request) => request.method === method && path.test(request.path.split("?")[0]))) throw new Error("not yet");
    // A new organisation's RSA pair comes first, which takes its time on a loaded machine.
  }, 20_000);
  await new Promise((resolve) => setTimeout(resolve, 50));
}

// Each action: what to set up first, the action, its last write, and what the store shows of it once the action is done.
const actions: Array<[string, () => Promise<unknown>, () => Promise<unknown>, [string, RegExp], () => unknown, unknown]> = [
  [
    "updateProfile",
    async () => {},
    () => state().updateProfile("Ada L."),
    ["PUT", /^\/api\/accounts\/profile$/],
    () => state().account!.name,
    "Ada L.",
  ],
  [
    "addAttachment",
    async () => {},
    () => state().addAttachment(item(), file),
    ["POST", /^\/api\/ciphers\/[^/]+\/attachment\/(?!v2)[^/]+$/],
    () => item().attachments.map((attachment) => attachment.fileName),
    ["notes.txt"],
  ],
  [
    "deleteAttachment",
    () => state().addAttachment(item(), file),
    () => state().deleteAttachment(item(), item().attachments[0].id),
    ["DELETE", /\/attachment\//],
    () => item().attachments,
    [],
  ],
  [
    "moveToOrganization",
    async () => {},
    () => state().moveToOrganization(item(), org, [state().vault.collections[0].id]),
    ["PUT", /\/share$/],
    () => item().organizationId,
    "the organisation",
  ],
  [
    "updateCollections",
    async () => {
      await state().saveCollection(org, null, "Second");
      await state().moveToOrganization(item(), org, [state().vault.collections.find((c) => c.name === "First")!.id]);
    },
    () => state().updateCollections(item(), [state().vault.collections.find((c) => c.name === "Second")!.id]),
    ["PUT", /\/collections$/],
    () => item().collectionIds.map((id) => state().vault.collections.find((c) => c.id === id)?.name),
    ["Second"],
  ],
  [
    "createOrganization",
    async () => {},
    () => state().createOrganization({ name: "Beta", billingEmail: "ada@example.com", collectionName: "" }),
    ["POST", /^\/api\/organizations$/],
    () => names(state().vault.organizations),
    ["Acme", "Beta"],
  ],
  [
    "saveCollection",
    async () => {},
    () => state().saveCollection(org, null, "Second"),
    ["POST", /\/collections$/],
    () => names(state().vault.collections),
    ["First", "Second"],
  ],
  [
    "deleteCollection",
    async () => {},
    () => state().deleteCollection(org, state().vault.collections[0].id),
    ["DELETE", /\/collections\//],
    () => state().vault.collections,
    [],
  ],
  [
    "deleteOrganization",
    async () => {},
    () => state().deleteOrganization(org, PASSWORD),
    ["DELETE", /^\/api\/organizations\/[^/]+$/],
    () => state().vault.organizations,
    [],
  ],
];

describe("an action that ends in a sync, made while another sync is in flight", () => {
  it.each(actions)("%s has its change in the store when it is done", async (_name, prepare, act, [method, path], shown, expected) => {
    await prepare();
    await world.settle();
    // In flight and answered before the change: its answer cannot hold it.
    world.server.control.holdNextSyncAnswer();
    const inFlight = state().sync({ silent: true });
    await vi.waitFor(() => expect(world.server.control.heldSyncAnswers).toBe(1));
    const before = world.server.control.requests().length;
    let done = false;
    const acting = act().then(() => (done = true));
    await writeArrived(method, path, before);
    expect(done).toBe(false);
    world.server.control.releaseSyncAnswers();
    await Promise.all([acting, inFlight]);
    expect(shown()).toEqual(expected === "the organisation" ? org : expected);
    expect(state().syncFailure).toBeNull();
  });

  it("a failed sync after the change leaves the action done and says so on its own", async () => {
    world.server.control.addFault({ method: "GET", path: "/api/sync", answer: "status", status: 503 });
    await expect(state().saveCollection(org, null, "Second")).resolves.toBeUndefined();
    expect(state().toasts.at(-1)).toMatchObject({ kind: "error" });
    expect(state().syncFailure).not.toBeNull();
    await state().sync({ silent: true });
    expect(names(state().vault.collections)).toEqual(["First", "Second"]);
  });
});
