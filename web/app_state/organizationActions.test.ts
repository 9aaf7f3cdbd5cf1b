import { beforeEach, describe, expect, it, vi } from "vitest";
import { apiInviteMembers, apiLeaveOrganization, apiRemoveMember, apiUpdateCollection } from "../server_api";
import { decryptText, SymmetricKey } from "../vault_crypto";
import { createOrganizationsSlice } from "./organizationsSlice";
import { standInStore } from "./test/standInStore";

vi.mock("../server_api", async (original) => ({
  ...(await original<typeof import("../server_api")>()),
  apiInviteMembers: vi.fn(async () => null),
  apiRemoveMember: vi.fn(async () => null),
  apiUpdateCollection: vi.fn(async () => null),
  apiDeleteCollection: vi.fn(async () => null),
  apiLeaveOrganization: vi.fn(async () => null),
}));

const orgKey = SymmetricKey.generate();

// The keys the actions read, with the sync and the toast as spies.
function organizationStore() {
  const store = standInStore({ unlockedKeys: { userKey: SymmetricKey.generate(), orgKeys: new Map([["o1", orgKey]]) } });
  const actions = createOrganizationsSlice({ get: store.getState, updateAccount: vi.fn() });
  return { state: store.getState(), actions };
}

beforeEach(() => vi.clearAllMocks());

describe("organisation actions", () => {
  it.each([
    ["inviteMembers", (a: Actions) => a.inviteMembers("o1", ["a@x.test"], 2, []), apiInviteMembers],
    ["removeMember", (a: Actions) => a.removeMember("o1", "m1"), apiRemoveMember],
    ["saveCollection", (a: Actions) => a.saveCollection("o1", "c1", "Platform"), apiUpdateCollection],
    ["leaveOrganization", (a: Actions) => a.leaveOrganization("o1"), apiLeaveOrganization],
  ])("%s syncs after the server took the change", async (_name, act, endpoint) => {
    const { state, actions } = organizationStore();
    await act(actions);
    expect(endpoint).toHaveBeenCalledTimes(1);
    expect(state.syncAfterChange).toHaveBeenCalledTimes(1);
    expect(vi.mocked(endpoint).mock.invocationCallOrder[0]).toBeLessThan(state.syncAfterChange.mock.invocationCallOrder[0]);
  });

  it("reports a failed sync after a change on its own; the change stands", async () => {
    const { state, actions } = organizationStore();
    state.syncAfterChange.mockRejectedValue(new Error("Network down"));
    await expect(actions.removeMember("o1", "m1")).resolves.toBeUndefined();
    expect(state.toast).toHaveBeenCalledWith("Network down", "error");
  });

  it("writes a collection's name only under the organisation key the store holds", async () => {
    const { actions } = organizationStore();
    await actions.saveCollection("o1", "c1", "Platform");
    expect(await decryptText(vi.mocked(apiUpdateCollection).mock.calls[0][2], orgKey)).toBe("Platform");
    await expect(actions.saveCollection("o2", null, "Other")).rejects.toThrow("The organization's key is not available");
    expect(apiUpdateCollection).toHaveBeenCalledTimes(1);
  });
});

type Actions = ReturnType<typeof createOrganizationsSlice>;
