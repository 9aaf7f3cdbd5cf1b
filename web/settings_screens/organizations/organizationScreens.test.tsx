// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  apiCreateOrganization,
  apiDeleteOrganization,
  apiGetCollections,
  apiGetMembers,
  apiInviteMembers,
  apiLeaveOrganization,
  apiUpdateCollection,
  type ServerMember,
} from "../../server_api";
import {
  CipherKind,
  type DecryptedCipher,
  emptyVault,
  encryptBytes,
  decryptText,
  encryptText,
  generateRsaKeyPair,
  newCipher,
  serializeEncryptedString,
  SymmetricKey,
} from "../../vault_crypto";
import { confirmDialog } from "../../ui_foundation/confirmDialog";
import { requestMasterPassword } from "../../ui_foundation/reprompt";
import { masterPasswordServerHash } from "../../account_flows";
import { OrganizationDetailScreen } from "./OrganizationDetailScreen";
import { OrganizationsScreen } from "./OrganizationsScreen";
import type { AppState } from "../../app_state";
import { createAccountSecuritySlice } from "../../app_state/accountSecuritySlice";
import { createOrganizationsSlice } from "../../app_state/organizationsSlice";
import { appStore, fakeAccount, resetAppStore } from "../../app_state/test/standInStore";

vi.mock("../../app_state", async () => (await import("../../app_state/test/standInStore")).standInAppState());
vi.mock("../../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn(async () => true) }));
vi.mock("../../ui_foundation/reprompt", () => ({ requestMasterPassword: vi.fn(async () => "master password") }));
vi.mock("../../server_api", async (original) => ({
  ...(await original<typeof import("../../server_api")>()),
  apiGetMembers: vi.fn(),
  apiGetCollections: vi.fn(),
  apiInviteMembers: vi.fn(async () => null),
  apiUpdateCollection: vi.fn(async () => null),
  apiCreateCollection: vi.fn(async () => null),
  apiLeaveOrganization: vi.fn(async () => null),
  apiDeleteOrganization: vi.fn(async () => null),
  apiCreateOrganization: vi.fn(async () => ({ id: "o-new" })),
}));

/** An unlocked account, and the store's own organisation actions and public key over the endpoints mocked here. */
function resetOrgStore(patch: Partial<AppState> = {}) {
  const account = fakeAccount("me", {
    email: "me@example.test",
    serverUrl: "https://vault.example.test",
    kdf: { kdf: 0, kdfIterations: 100_000 },
  });
  return resetAppStore(
    { status: "unlocked", account },
    (store) => ({
      ...createOrganizationsSlice({
        get: store.getState,
        updateAccount: (patch) => store.setState({ account: { ...store.getState().account!, ...patch } }),
      }),
      ownPublicKey: createAccountSecuritySlice({ get: store.getState }).ownPublicKey,
    }),
    patch,
  );
}

const ORG = "o1";
let path = "";

function Where() {
  const location = useLocation();
  path = location.pathname + location.search;
  return null;
}

function renderAt(at: string) {
  return render(
    <MemoryRouter initialEntries={[at]}>
      <Where />
      <Routes>
        <Route path="/settings/organizations" element={<OrganizationsScreen />} />
        <Route path="/settings/organizations/:id" element={<OrganizationDetailScreen />} />
        <Route path="*" element={null} />
      </Routes>
    </MemoryRouter>,
  );
}

function item(patch: Partial<DecryptedCipher>): DecryptedCipher {
  return { ...newCipher(CipherKind.Login), id: crypto.randomUUID(), name: "x", ...patch };
}

function member(patch: Partial<ServerMember> & { id: string }): ServerMember {
  return { userId: `u-${patch.id}`, name: "", email: `${patch.id}@x.test`, type: 2, status: 2, ...patch };
}

const orgKey = SymmetricKey.generate();

function withOrganization(type: number, options: { key?: SymmetricKey | null } = {}) {
  const key = options.key === undefined ? orgKey : options.key;
  resetOrgStore({
    unlockedKeys: { userKey: SymmetricKey.generate(), orgKeys: key ? new Map([[ORG, key]]) : new Map() },
    vault: {
      ...emptyVault(),
      organizations: [{ id: ORG, name: "Acme", enabled: true, type, keyOpened: true }],
      collections: [{ id: "c1", organizationId: ORG, name: "Engineering", readOnly: false, hidePasswords: false, manage: false }],
      ciphers: [
        item({ organizationId: ORG, collectionIds: ["c1"] }),
        item({ organizationId: ORG, deletedDate: "2025-01-01T00:00:00Z" }),
        item({}),
      ],
    },
  });
}

beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(confirmDialog).mockResolvedValue(true);
  vi.mocked(apiGetMembers).mockResolvedValue([
    member({ id: "me", userId: "me", type: 0 }),
    member({ id: "ann", status: 1 }),
    member({ id: "bob", status: 0 }),
  ]);
  vi.mocked(apiGetCollections).mockImplementation(async () => [
    { id: "c1", organizationId: ORG, name: await encryptText("Engineering", orgKey), readOnly: false, hidePasswords: false },
  ]);
});
afterEach(cleanup);

const membersLoaded = () => waitFor(() => expect(document.querySelector('[data-member-id="ann"]')).not.toBeNull());
const memberRow = (id: string) => within(document.querySelector(`[data-member-id="${id}"]`) as HTMLElement);

describe("the organisation page by role", () => {
  it.each([
    ["an unknown role", 7, false, "Leave organization"],
    ["a plain user", 2, false, "Leave organization"],
    ["an admin", 1, true, "Leave organization"],
    ["the owner", 0, true, "Delete organization"],
  ])("for %s", async (_, role, admin, exit) => {
    withOrganization(role);
    renderAt(`/settings/organizations/${ORG}`);
    await screen.findByText("Engineering");
    expect(screen.getByText(exit)).toBeTruthy();
    expect(screen.queryByText(exit === "Leave organization" ? "Delete organization" : "Leave organization")).toBeNull();
    expect(screen.queryAllByRole("button", { name: "Edit collection" })).toHaveLength(admin ? 1 : 0);
    if (admin) await membersLoaded();
    expect(screen.queryByText("Members") !== null).toBe(admin);
    expect(apiGetMembers).toHaveBeenCalledTimes(admin ? 1 : 0);
    expect(
      screen.getByText("1 shared item · Your role: " + ({ 7: "User", 2: "User", 1: "Admin", 0: "Owner" } as Record<number, string>)[role]),
    ).toBeTruthy();
  });

  it('shows "Organization not found" for an id the vault does not hold', () => {
    withOrganization(0);
    renderAt("/settings/organizations/elsewhere");
    expect(screen.getByText("Organization not found")).toBeTruthy();
  });
});

describe("the members section", () => {
  it("offers confirmation only for accepted members while the key is held, and no removal of oneself", async () => {
    withOrganization(0);
    renderAt(`/settings/organizations/${ORG}`);
    await membersLoaded();
    expect(memberRow("ann").getByText("Needs confirmation")).toBeTruthy();
    expect(memberRow("ann").getByRole("button", { name: "Confirm" })).toBeTruthy();
    expect(memberRow("bob").getByText("Invited")).toBeTruthy();
    expect(memberRow("bob").queryByRole("button", { name: "Confirm" })).toBeNull();
    // Confirmed: only the role badge; the user's own line: no remove button.
    expect(memberRow("me").queryByText("Confirmed")).toBeNull();
    expect(memberRow("me").queryByRole("button", { name: "Remove member" })).toBeNull();
    expect(memberRow("bob").getByRole("button", { name: "Remove member" })).toBeTruthy();
  });

  it("without the organisation key: names as received, no Confirm, and Save does nothing", async () => {
    vi.mocked(apiGetCollections).mockResolvedValue([
      { id: "c1", organizationId: ORG, name: "2.raw|iv|mac", readOnly: false, hidePasswords: false },
    ]);
    withOrganization(1, { key: null });
    renderAt(`/settings/organizations/${ORG}`);
    await screen.findByText("2.raw|iv|mac");
    expect(memberRow("ann").getByText("Needs confirmation")).toBeTruthy();
    expect(memberRow("ann").queryByRole("button", { name: "Confirm" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Edit collection" }));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Renamed" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await act(async () => {});
    expect(apiUpdateCollection).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("reloads when the organisation key changes in value, not when a sync rebuilds it", async () => {
    withOrganization(0);
    renderAt(`/settings/organizations/${ORG}`);
    await membersLoaded();
    expect(apiGetMembers).toHaveBeenCalledTimes(1);
    const rebuilt = () => ({ ...appStore.getState().unlockedKeys!, orgKeys: new Map([[ORG, new SymmetricKey(orgKey.key)]]) });
    for (let sync = 0; sync < 3; sync++) act(() => appStore.setState({ unlockedKeys: rebuilt() }));
    await act(async () => {});
    expect(apiGetMembers).toHaveBeenCalledTimes(1);
    act(() =>
      appStore.setState({ unlockedKeys: { ...appStore.getState().unlockedKeys!, orgKeys: new Map([[ORG, SymmetricKey.generate()]]) } }),
    );
    await waitFor(() => expect(apiGetMembers).toHaveBeenCalledTimes(2));
  });
});

describe("the page's lists", () => {
  it("draw a few of a server's many organisations", async () => {
    resetOrgStore();
    const organizations = Array.from({ length: 2_000 }, (_, i) => ({
      id: `o${i}`,
      name: `Org ${i}`,
      enabled: true,
      type: 2,
      keyOpened: true,
    }));
    appStore.setState({ vault: { ...emptyVault(), organizations } });
    renderAt("/settings/organizations");
    expect(await screen.findByText("Org 0")).toBeTruthy();
    expect(screen.getAllByText(/^Org \d+$/).length).toBeLessThan(200);
  });

  it("follow each sync, which may bring a change whose answer was lost", async () => {
    withOrganization(0);
    renderAt(`/settings/organizations/${ORG}`);
    await membersLoaded();
    vi.mocked(apiGetMembers).mockResolvedValue([member({ id: "me", userId: "me", type: 0 }), member({ id: "cid", status: 0 })]);
    act(() => appStore.setState({ account: { ...appStore.getState().account!, lastSync: "2025-06-01T10:00:00.000Z" } }));
    await waitFor(() => expect(document.querySelector('[data-member-id="cid"]')).not.toBeNull());
    expect(document.querySelector('[data-member-id="ann"]')).toBeNull();
  });
});

describe("inviting", () => {
  async function openInvite() {
    withOrganization(0);
    renderAt(`/settings/organizations/${ORG}`);
    await membersLoaded();
    fireEvent.click(screen.getByRole("button", { name: "Invite" }));
    return within(screen.getByRole("dialog"));
  }

  it("sends each address once and the ticked collections for a user", async () => {
    const dialog = await openInvite();
    const field = dialog.getByLabelText("Email addresses") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "new@x.test; " } });
    field.setSelectionRange(12, 12);
    // A pasted column keeps its addresses apart, though the field holds one line.
    fireEvent.paste(field, { clipboardData: { getData: () => "NEW@x.test\r\nother@x.test" } });
    expect(field.value).toBe("new@x.test; NEW@x.test, other@x.test");
    fireEvent.click(dialog.getByLabelText("Engineering"));
    fireEvent.click(dialog.getByLabelText("Read only"));
    fireEvent.click(dialog.getByRole("button", { name: "Invite" }));
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("2 member(s) invited"));
    expect(apiInviteMembers).toHaveBeenCalledWith(ORG, ["new@x.test", "other@x.test"], 2, [{ id: "c1", readOnly: true }]);
    await waitFor(() => expect(apiGetMembers).toHaveBeenCalledTimes(2));
  });

  it.each([
    ["Admin", 1],
    ["Owner", 0],
  ])("as %s sends no collections even when some were ticked under another role", async (_, role) => {
    const dialog = await openInvite();
    fireEvent.change(dialog.getByLabelText("Email addresses"), { target: { value: "boss@x.test" } });
    fireEvent.click(dialog.getByLabelText("Engineering"));
    fireEvent.change(dialog.getByLabelText("Role"), { target: { value: String(role) } });
    expect(dialog.queryByText("Collections access")).toBeNull();
    fireEvent.click(dialog.getByRole("button", { name: "Invite" }));
    await waitFor(() => expect(apiInviteMembers).toHaveBeenCalledWith(ORG, ["boss@x.test"], role, []));
  });

  it("reports a failed sync after an invitation on its own", async () => {
    const dialog = await openInvite();
    appStore.getState().syncAfterChange.mockRejectedValue(new Error("Network down"));
    fireEvent.change(dialog.getByLabelText("Email addresses"), { target: { value: "new@x.test" } });
    fireEvent.click(dialog.getByRole("button", { name: "Invite" }));
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("Network down", "error"));
    expect(appStore.getState().toast).toHaveBeenCalledWith("1 member(s) invited");
    expect(appStore.getState().toast).not.toHaveBeenCalledWith("Invite failed", "error");
  });

  it("refuses the addresses that are not e-mail addresses, naming them, and sends none", async () => {
    const dialog = await openInvite();
    const field = dialog.getByLabelText("Email addresses");
    fireEvent.change(field, { target: { value: "not-an-email, new1@quillock.test" } });
    fireEvent.click(dialog.getByRole("button", { name: "Invite" }));
    expect(dialog.getByRole("alert").textContent).toBe("Not an email address: not-an-email");
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(apiInviteMembers).not.toHaveBeenCalled();
    expect(appStore.getState().toast).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "new1@quillock.test" } });
    expect(dialog.queryByRole("alert")).toBeNull();
    fireEvent.click(dialog.getByRole("button", { name: "Invite" }));
    await waitFor(() => expect(apiInviteMembers).toHaveBeenCalledWith(ORG, ["new1@quillock.test"], 2, []));
  });

  it("asks for an address when the text holds only separators", async () => {
    const dialog = await openInvite();
    fireEvent.change(dialog.getByLabelText("Email addresses"), { target: { value: " ,;\n " } });
    fireEvent.click(dialog.getByRole("button", { name: "Invite" }));
    expect(appStore.getState().toast).toHaveBeenCalledWith("Enter at least one email", "error");
    expect(apiInviteMembers).not.toHaveBeenCalled();
  });
});

describe("creating an organisation", () => {
  async function withAccountKeys() {
    const userKey = SymmetricKey.generate();
    const pair = await generateRsaKeyPair();
    const state = resetOrgStore({ unlockedKeys: { userKey, orgKeys: new Map() } });
    appStore.setState({
      account: { ...state.account!, encPrivateKey: serializeEncryptedString(await encryptBytes(pair.privateKey, userKey)) },
    });
  }

  it("requires a name", async () => {
    resetOrgStore();
    renderAt("/settings/organizations");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    fireEvent.click(screen.getByRole("button", { name: "Create organization" }));
    expect(appStore.getState().toast).toHaveBeenCalledWith("Organization name is required", "error");
    expect(apiCreateOrganization).not.toHaveBeenCalled();
  });

  it("reports a failed sync apart from the organisation it created, and opens its page", async () => {
    await withAccountKeys();
    appStore.getState().syncAfterChange.mockRejectedValue(new Error("Network down"));
    renderAt("/settings/organizations");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    const dialog = within(screen.getByRole("dialog"));
    expect((dialog.getByLabelText("Billing email") as HTMLInputElement).value).toBe("me@example.test");
    fireEvent.change(dialog.getByLabelText("Organization name"), { target: { value: "  Acme  " } });
    fireEvent.click(dialog.getByRole("button", { name: "Create organization" }));
    // A new RSA pair takes its time on a loaded machine.
    await waitFor(() => expect(path).toBe("/settings/organizations/o-new"), { timeout: 15_000 });
    expect(vi.mocked(apiCreateOrganization).mock.calls[0][0]).toMatchObject({ name: "Acme", billingEmail: "me@example.test" });
    expect(appStore.getState().toast.mock.calls).toEqual([["Organization created"], ["Network down", "error"]]);
  });

  it("fails without the account's keys", async () => {
    resetOrgStore({ unlockedKeys: { userKey: SymmetricKey.generate(), orgKeys: new Map() } });
    renderAt("/settings/organizations");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    fireEvent.change(screen.getByLabelText("Organization name"), { target: { value: "Acme" } });
    fireEvent.click(screen.getByRole("button", { name: "Create organization" }));
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("Your account keys are not available", "error"));
    expect(apiCreateOrganization).not.toHaveBeenCalled();
  });
});

describe("the vaults list and leaving", () => {
  it("counts live items and collections, singular for one", () => {
    withOrganization(1);
    renderAt("/settings/organizations");
    expect(screen.getByText("1 item · only you can access these")).toBeTruthy();
    expect(screen.getByText("1 item · 1 collection · Admin")).toBeTruthy();
  });

  it("gives no counts for an organisation whose key did not open, saying so", () => {
    resetOrgStore({
      unlockedKeys: { userKey: SymmetricKey.generate(), orgKeys: new Map() },
      vault: { ...emptyVault(), organizations: [{ id: ORG, name: "Acme", enabled: true, type: 1, keyOpened: false }] },
    });
    renderAt("/settings/organizations");
    expect(screen.getByText("Could not be opened · Admin")).toBeTruthy();
  });

  it("renames a collection under the organisation key and reloads", async () => {
    withOrganization(1);
    renderAt(`/settings/organizations/${ORG}`);
    await membersLoaded();
    fireEvent.click(screen.getByRole("button", { name: "Edit collection" }));
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Engineering");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  Platform  " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("Collection saved"));
    const [orgId, collectionId, name] = vi.mocked(apiUpdateCollection).mock.calls[0];
    expect([orgId, collectionId, await decryptText(name, orgKey)]).toEqual([ORG, "c1", "Platform"]);
    await waitFor(() => expect(apiGetMembers).toHaveBeenCalledTimes(2));
  });

  it("the owner deletes after the warning and the master password; a cancel sends nothing", async () => {
    withOrganization(0);
    renderAt(`/settings/organizations/${ORG}`);
    vi.mocked(requestMasterPassword).mockResolvedValueOnce(null);
    fireEvent.click(await screen.findByText("Delete organization"));
    await waitFor(() =>
      expect(requestMasterPassword).toHaveBeenCalledWith("Delete organization", "Enter your master password to confirm."),
    );
    expect(apiDeleteOrganization).not.toHaveBeenCalled();

    fireEvent.click(screen.getByText("Delete organization"));
    await waitFor(() => expect(path).toBe("/settings/organizations"), { timeout: 10_000 });
    const hash = await masterPasswordServerHash(appStore.getState().account!, "master password");
    expect(apiDeleteOrganization).toHaveBeenCalledWith(ORG, hash);
    expect(appStore.getState().toast).toHaveBeenCalledWith("Organization deleted");
  });

  it("an admin leaves, landing on the list in place of the gone page", async () => {
    withOrganization(1);
    // The sync takes the organisation out of the vault, and the row that started the leave off the page.
    appStore.getState().syncAfterChange.mockImplementation(async () => {
      if (vi.mocked(apiLeaveOrganization).mock.calls.length > 0)
        appStore.setState({ vault: { ...appStore.getState().vault, organizations: [] } });
    });
    renderAt(`/settings/organizations/${ORG}`);
    fireEvent.click(await screen.findByText("Leave organization"));
    await waitFor(() => expect(path).toBe("/settings/organizations"));
    expect(apiLeaveOrganization).toHaveBeenCalledWith(ORG);
    expect(appStore.getState().toast).toHaveBeenCalledWith("You left Acme");
  });
});
