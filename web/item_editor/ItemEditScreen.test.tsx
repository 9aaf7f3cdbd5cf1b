// @vitest-environment happy-dom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { ensureReprompt } from "../ui_foundation/reprompt";
import { FIXTURE_VAULT, item, login, ORG_A } from "../vault_items/test/fixtureVault";
import { at, renderAt, Route } from "../vault_items/test/renderVault";
import { ItemActionsProvider } from "../vault_items/useItemActions";
import { CipherKind, type DecryptedCipher, FieldKind, type LoginUri, RepromptMode } from "../vault_crypto";
import { ItemEditScreen } from "./ItemEditScreen";
import { ApiError, OUT_OF_DATE_MESSAGE } from "../server_api";
import { COLLECTIONS_FAILED_PREFIX, NAME_REQUIRED_MESSAGE, NEWER_VERSION_CHOICE, NEWER_VERSION_FAILED_MESSAGE } from "./itemFormRules";
import { ED25519_UNSUPPORTED_MESSAGE } from "./sshKeys";
import { appStore } from "../app_state/test/standInStore";
import { resetItemStore } from "./test/itemStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", async (original) => (await import("../vault_items/test/mocks")).quietServerApi(original));
vi.mock("../ui_foundation/reprompt", async () => (await import("../vault_items/test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("../vault_items/test/mocks")).confirmModule());

const store = () => appStore.getState();

function open(path: string, ciphers: DecryptedCipher[] = FIXTURE_VAULT.ciphers) {
  resetItemStore({ vault: { ...FIXTURE_VAULT, ciphers } });
  const element = (mode: "add" | "edit") => (
    <ItemActionsProvider>
      <ItemEditScreen key={mode} mode={mode} />
    </ItemActionsProvider>
  );
  return renderAt(
    path,
    <>
      <Route path="/vault/new" element={element("add")} />
      <Route path="/vault/:id/edit" element={element("edit")} />
      <Route path="/vault/:id" element={<p>view</p>} />
      <Route path="/vault" element={<p>list</p>} />
    </>,
  );
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(input(label), { target: { value } });
const submit = () => fireEvent.click(screen.getAllByRole("button", { name: "Save" })[1]);

beforeEach(() => {
  vi.mocked(ensureReprompt).mockReset().mockResolvedValue(true);
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
});
afterEach(cleanup);

describe("opening the form", () => {
  it("asks for the master password before an edit or a clone of a protected item, and goes back when refused", async () => {
    const guarded = login("guarded", { password: "pw" }, { reprompt: RepromptMode.Password });
    vi.mocked(ensureReprompt).mockResolvedValue(false);
    open("/vault/guarded/edit?q=a", [guarded]);
    await waitFor(() => expect(at.path).toBe("/vault?q=a"));
    expect(ensureReprompt).toHaveBeenCalledWith(guarded);
    cleanup();
    open("/vault/new?clone=guarded", [guarded]);
    await waitFor(() => expect(at.path).toBe("/vault"));
    expect(screen.queryByLabelText("Item name (required)")).toBeNull();
  });

  it("shows the edited item's fields once the re-prompt is answered", async () => {
    open("/vault/github/edit");
    expect(await screen.findByText("Edit login")).toBeTruthy();
    expect(input("Username").value).toBe("octo");
    expect(screen.getByRole("button", { name: "Delete" })).toBeTruthy();
  });

  it("says so for an item the vault does not hold", async () => {
    open("/vault/nothing/edit?v=mine&type=1");
    expect(await screen.findByText("Item not found")).toBeTruthy();
    expect(screen.getByText("Edit item")).toBeTruthy();
  });

  it("starts a clone as a new item without Delete", async () => {
    open("/vault/new?clone=github");
    expect(await screen.findByText("New login")).toBeTruthy();
    expect(input("Item name (required)").value).toBe("github - Clone");
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
  });

  it("starts afresh when a new-item key changes, not when the list's keys do", async () => {
    open("/vault/new?type=3");
    await screen.findByText("New card");
    type("Item name (required)", "Draft");
    act(() => void at.navigate!("/vault/new?type=3&q=x"));
    expect(input("Item name (required)").value).toBe("Draft");
    act(() => void at.navigate!("/vault/new?type=4&q=x"));
    expect(await screen.findByText("New identity")).toBeTruthy();
    expect(input("Item name (required)").value).toBe("");
  });
});

describe("where the keyboard goes", () => {
  it.each([
    ["an edit form", "/vault/github/edit"],
    ["a new item", "/vault/new?type=3"],
    ["a clone", "/vault/new?clone=github"],
  ])("%s starts in its first field", async (_, path) => {
    open(path);
    await screen.findByText(/^(New|Edit) /);
    expect(document.activeElement).toBe(input("Item name (required)"));
  });

  it.each([
    ["Add website", "Website (URI) 2"],
    ["Add field", "Field label"],
  ])("%s focuses the new entry's field", async (button, label) => {
    open("/vault/github/edit");
    await screen.findByText("Edit login");
    fireEvent.click(screen.getByRole("button", { name: button }));
    const fields = screen.getAllByLabelText(label);
    expect(document.activeElement).toBe(fields.at(-1));
  });
});

describe("saving", () => {
  it("refuses a blank name and a new organisation item without a collection", async () => {
    open("/vault/new?organizationId=org-a");
    await screen.findByText("New login");
    submit();
    expect(await screen.findByText("Item name is required.")).toBeTruthy();
    type("Item name (required)", "Team");
    submit();
    expect(await screen.findByText("You must select at least one collection.")).toBeTruthy();
    expect(store().saveCipher).not.toHaveBeenCalled();
  });

  it("saves a trimmed copy that keeps what the form does not show, then opens the saved item", async () => {
    const kept = login(
      "kept",
      { password: "pw", hasPasskey: true, passkeys: { credentials: [{ id: 1 }], organizationId: null, key: null } },
      {
        unread: { archivedDate: "2026-01-01T00:00:00Z" },
      },
    );
    open("/vault/kept/edit?f=all", [kept]);
    await screen.findByText("This login has a passkey. Passkeys are kept when you save.");
    type("Item name (required)", "  Renamed  ");
    submit();
    await waitFor(() => expect(at.path).toBe("/vault/kept?f=all"));
    const [saved] = store().saveCipher.mock.calls[0];
    expect(saved).toMatchObject({
      name: "Renamed",
      unread: { archivedDate: "2026-01-01T00:00:00Z" },
      login: { passkeys: { credentials: [{ id: 1 }] } },
    });
    expect(store().toast).toHaveBeenCalledWith("Item saved");
  });

  it("sends a name the user left alone as it came; only a typed one is trimmed", async () => {
    const odd = login("odd", {}, { name: " Bank\uFEFF" });
    open("/vault/odd/edit", [odd]);
    await screen.findByText("Edit login");
    fireEvent.change(screen.getByLabelText("Notes"), { target: { value: "new notes" } });
    submit();
    await waitFor(() => expect(store().saveCipher).toHaveBeenCalledTimes(1));
    expect(store().saveCipher.mock.calls[0][0]).toMatchObject({ name: " Bank\uFEFF", notes: "new notes" });
  });

  it("hands on an address it did not verify as such until the user types it", async () => {
    const uris: LoginUri[] = [
      { uri: "sunny.meadow42x", match: null, verified: false },
      { uri: "moved.example", match: 2, verified: false },
    ];
    open("/vault/moved/edit", [login("moved", { uris })]);
    await screen.findByText("Edit login");
    type("Website (URI) 2", "https://typed.example");
    submit();
    await waitFor(() => expect(store().saveCipher).toHaveBeenCalledTimes(1));
    expect(store().saveCipher.mock.calls[0][0].login!.uris).toEqual([uris[0], { uri: "https://typed.example", match: 2 }]);
  });

  it("after a failed collections update starts the next save from the stored item", async () => {
    const shared = login("shared", {}, { organizationId: ORG_A, collectionIds: ["c-a1"], revisionDate: "2026-01-01T00:00:00Z" });
    open("/vault/shared/edit", [shared]);
    await screen.findByText("Edit login");
    fireEvent.click(screen.getByRole("checkbox", { name: "Shared" }));
    expect(screen.queryByRole("checkbox", { name: "Read only" })).toBeNull();
    // Untick the only one: an empty choice leaves the collections alone.
    submit();
    await waitFor(() => expect(store().saveCipher).toHaveBeenCalledTimes(1));
    expect(store().updateCollections).not.toHaveBeenCalled();

    cleanup();
    open("/vault/shared/edit", [shared, login("other", {})]);
    await screen.findByText("Edit login");
    const extra = { ...FIXTURE_VAULT.collections[0], id: "c-a3", name: "Second" };
    act(() => appStore.setState({ vault: { ...store().vault, collections: [...store().vault.collections, extra] } }));
    fireEvent.click(await screen.findByRole("checkbox", { name: "Second" }));
    store().updateCollections.mockRejectedValueOnce(new Error("No rights to modify the collection"));
    submit();
    expect(await screen.findByText(COLLECTIONS_FAILED_PREFIX + "No rights to modify the collection")).toBeTruthy();
    expect(at.path).toBe("/vault/shared/edit");
    submit();
    await waitFor(() => expect(store().saveCipher).toHaveBeenCalledTimes(2));
    expect(store().saveCipher.mock.calls[1][0].revisionDate).toBe("2026-03-01T00:00:00Z");
    expect(store().updateCollections).toHaveBeenLastCalledWith(expect.objectContaining({ id: "shared" }), ["c-a1", "c-a3"]);
  });

  it("shows a save error and stays", async () => {
    open("/vault/new?type=2");
    await screen.findByText("New note");
    type("Item name (required)", "Note");
    store().saveCipher.mockRejectedValueOnce(new Error(""));
    submit();
    expect(await screen.findByText("Could not save item")).toBeTruthy();
    expect(at.path).toBe("/vault/new?type=2");
  });

  it("shows a transport failure's summary with the host's text on a line of its own", async () => {
    open("/vault/new?type=2");
    await screen.findByText("New note");
    type("Item name (required)", "Note");
    const summary = "https://vault.lan stopped answering; the server may have applied the change";
    const detail = "error sending request for url (https://vault.lan/api/ciphers): operation timed out: nothing was received for 60 s";
    store().saveCipher.mockRejectedValueOnce(new Error(`${summary}\n${detail}`));
    submit();
    const banner = await screen.findByRole("alert");
    await waitFor(() => expect(banner.firstChild?.textContent).toBe(summary));
    expect(within(banner).getByText(detail).tagName).toBe("SPAN");
  });
});

describe("form-level errors", () => {
  it("scrolls each one into view and gives it the focus, the same one shown again too", async () => {
    const scrolled = vi.spyOn(HTMLElement.prototype, "scrollIntoView").mockImplementation(() => {});
    open("/vault/new?type=2");
    await screen.findByText("New note");
    for (const time of [1, 2]) {
      input("Notes").focus();
      submit();
      const shown = await screen.findByText(NAME_REQUIRED_MESSAGE);
      await waitFor(() => expect(document.activeElement?.contains(shown)).toBe(true));
      expect(scrolled).toHaveBeenCalledTimes(time);
    }
    scrolled.mockRestore();
  });
});

describe("an edit another version overtook", () => {
  const STARTED = "2026-01-01T00:00:00Z";
  const NEWER = "2026-02-01T00:00:00Z";
  const mail = (password: string, revisionDate: string, history: string[] = []) =>
    login("mail", { password }, { revisionDate, passwordHistory: history.map((p) => ({ password: p, lastUsedDate: STARTED })) });

  /** The form of an item with the password typed over, and the other client's version waiting on the server. */
  async function typedOver(refusal: "server" | "synced") {
    open("/vault/mail/edit", [mail("first", STARTED)]);
    await screen.findByText("Edit login");
    type("Password", "mine");
    const stored = () => act(() => appStore.setState({ vault: { ...store().vault, ciphers: [mail("theirs", NEWER, ["first"])] } }));
    if (refusal === "synced") stored();
    else store().saveCipher.mockRejectedValueOnce(new ApiError(OUT_OF_DATE_MESSAGE, 400, null));
    store().syncAfterChange.mockImplementation(async () => stored());
    submit();
    expect(await screen.findByText(OUT_OF_DATE_MESSAGE)).toBeTruthy();
    expect(screen.getByText(NEWER_VERSION_CHOICE)).toBeTruthy();
    expect(input("Password").value).toBe("mine");
  }

  it.each(["server", "synced"] as const)(
    "refused by the %s copy, loads the newer version only when asked, over the typing",
    async (refusal) => {
      await typedOver(refusal);
      expect(store().saveCipher).toHaveBeenCalledTimes(refusal === "server" ? 1 : 0);
      fireEvent.click(screen.getByRole("button", { name: "Load newer version" }));
      await waitFor(() => expect(input("Password").value).toBe("theirs"));
      expect(screen.queryByText(OUT_OF_DATE_MESSAGE)).toBeNull();
      expect(at.path).toBe("/vault/mail/edit");
      expect(store().saveCipher).toHaveBeenCalledTimes(refusal === "server" ? 1 : 0);
    },
  );

  it("saves the typed version over the newer one, naming its revision and keeping its history", async () => {
    await typedOver("server");
    fireEvent.click(screen.getByRole("button", { name: "Save my version" }));
    await waitFor(() => expect(at.path).toBe("/vault/mail"));
    const [saved] = store().saveCipher.mock.calls[1];
    expect(saved.login!.password).toBe("mine");
    expect(saved.revisionDate).toBe(NEWER);
    // The store adds "theirs" as it saves over the stored version; "first" is in the newer history already.
    expect(saved.passwordHistory.map((entry) => entry.password)).toEqual(["first"]);
    expect(store().toast).toHaveBeenCalledWith("Item saved");
  });

  it("keeps the typing and the choice when the newer version cannot be loaded", async () => {
    await typedOver("server");
    store().syncAfterChange.mockRejectedValueOnce(new Error(""));
    fireEvent.click(screen.getByRole("button", { name: "Save my version" }));
    expect(await screen.findByText(NEWER_VERSION_FAILED_MESSAGE)).toBeTruthy();
    // The sync's own failure is told as every failed sync after a change is.
    expect(store().toast.mock.calls).toEqual([["Sync failed", "error"]]);
    expect(screen.getByRole("button", { name: "Load newer version" })).toBeTruthy();
    expect(input("Password").value).toBe("mine");
    expect(store().saveCipher).toHaveBeenCalledTimes(1);
  });
});

describe("custom fields", () => {
  it("offers Linked on logins only and turns Hidden into a false Checkbox", async () => {
    open("/vault/wifi/edit");
    await screen.findByText("Edit note");
    const types = screen.getAllByLabelText("Type") as HTMLSelectElement[];
    expect([...types[0].options].map((o) => o.text)).toEqual(["Text", "Hidden", "Checkbox"]);
    fireEvent.change(types[3], { target: { value: String(FieldKind.Boolean) } });
    expect((screen.getAllByRole("checkbox", { name: "Checked" }) as HTMLInputElement[]).map((c) => c.checked)).toEqual([true, false]);
  });

  it("keeps a hidden field and the password masked and unchangeable when the user may not see them", async () => {
    const secretive = login(
      "secretive",
      { password: "hunter2" },
      {
        viewPassword: false,
        fields: [{ name: "pin", value: "1234", type: FieldKind.Hidden, linkedId: null }],
      },
    );
    open("/vault/secretive/edit", [secretive]);
    await screen.findByText("Edit login");
    for (const show of screen.getAllByRole("button", { name: "Show" })) fireEvent.click(show);
    expect(input("Password").type).toBe("password");
    expect(input("Password").disabled).toBe(true);
    expect((screen.getByLabelText("Value") as HTMLInputElement).type).toBe("password");
    expect((screen.getByLabelText("Type") as HTMLSelectElement).disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Generate password" })).toBeNull();
  });
});

describe("the kind sections", () => {
  it("detects a card's brand until one is set, and keeps a brand from elsewhere", async () => {
    open("/vault/new?type=3");
    await screen.findByText("New card");
    type("Number", "4111");
    expect((screen.getByLabelText("Brand") as HTMLSelectElement).value).toBe("Visa");
    type("Number", "5500");
    expect((screen.getByLabelText("Brand") as HTMLSelectElement).value).toBe("Visa");
    cleanup();
    open("/vault/visa/edit");
    await screen.findByText("Edit card");
    const brand = screen.getByLabelText("Brand") as HTMLSelectElement;
    expect(brand.value).toBe("ViSa");
    expect([...brand.options].at(-1)!.text).toBe("ViSa");
  });

  it("labels several websites by position and adds one with the default match", async () => {
    open("/vault/new?type=1");
    await screen.findByText("New login");
    expect(screen.getByLabelText("Website (URI)")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Add website" }));
    expect(screen.getByLabelText("Website (URI) 1")).toBeTruthy();
    expect((screen.getAllByLabelText("Match detection")[1] as HTMLSelectElement).value).toBe("");
  });

  it("asks before a generated password replaces one, and keeps it when cancelled", async () => {
    open("/vault/bank/edit");
    await screen.findByText("Edit login");
    fireEvent.click(screen.getByRole("button", { name: "Generate password" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Generate password")).toBeTruthy();
    // The keyboard is in the dialog, on its answer, not on the button behind it.
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Use this password" }));
    vi.mocked(confirmDialog).mockResolvedValueOnce(false);
    fireEvent.click(within(dialog).getByRole("button", { name: "Use this password" }));
    await waitFor(() =>
      expect(confirmDialog).toHaveBeenCalledWith(expect.objectContaining({ title: "Overwrite password", confirmLabel: "Overwrite" })),
    );
    expect(input("Password").value).toBe("hunter2");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("fills the username from the username generator without a mode switch", async () => {
    open("/vault/new?type=1");
    await screen.findByText("New login");
    fireEvent.click(screen.getByRole("button", { name: "Generate username" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Generate username")).toBeTruthy();
    expect(within(dialog).queryByRole("radiogroup")).toBeNull();
    const value = within(dialog).getByTestId("generated-value").textContent!;
    fireEvent.click(within(dialog).getByRole("button", { name: "Use this username" }));
    await waitFor(() => expect(input("Username").value).toBe(value));
    expect(store().generatorHistory[0].value).toBe(value);
  });

  it("asks before a new SSH key replaces a private key, and reports a platform without Ed25519", async () => {
    open("/vault/server-key/edit");
    await screen.findByText("Edit SSH key");
    vi.mocked(confirmDialog).mockResolvedValueOnce(false);
    fireEvent.click(screen.getByRole("button", { name: "Generate new key" }));
    await waitFor(() => expect(confirmDialog).toHaveBeenCalled());
    expect((screen.getByLabelText("Public key") as HTMLTextAreaElement).value).toBe(
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJRz1BT1pVKuZA3D31Odl9JV62WffFVlhnN7YGHboeMv",
    );

    const spy = vi.spyOn(globalThis.crypto.subtle, "generateKey").mockRejectedValueOnce(new Error("no"));
    fireEvent.click(screen.getByRole("button", { name: "Generate new key" }));
    await waitFor(() => expect(store().toast).toHaveBeenCalledWith(ED25519_UNSUPPORTED_MESSAGE, "error"));
    spy.mockRestore();
  });

  it("takes the fingerprint of a typed public key, and keeps the old one for text that does not parse", async () => {
    open("/vault/new?type=5");
    await screen.findByText("New SSH key");
    fireEvent.click(screen.getByRole("button", { name: "Generate new key" }));
    await waitFor(() => expect(input("Fingerprint").value).toMatch(/^SHA256:/));
    expect(confirmDialog).not.toHaveBeenCalled();
    const fingerprint = input("Fingerprint").value;
    fireEvent.change(screen.getByLabelText("Public key"), { target: { value: "ssh-ed25519" } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(input("Fingerprint").value).toBe(fingerprint);
  });
});

describe("the password's badges", () => {
  it("rates a weak password and drops an exposure result for a password changed meanwhile", async () => {
    const { breachedPasswordCount } = await import("../server_api");
    let answer: (count: number) => void = () => {};
    vi.mocked(breachedPasswordCount).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    open("/vault/bank/edit");
    await screen.findByText("Edit login");
    expect(screen.getByText(/^(Very weak|Weak)$/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Check if password has been exposed" }));
    expect(await screen.findByLabelText("Checking")).toBeTruthy();
    type("Password", "hunter3");
    await act(async () => answer(12));
    expect(screen.queryByText(/^Exposed/)).toBeNull();
    expect(screen.getByRole("button", { name: "Check if password has been exposed" })).toBeTruthy();
    vi.mocked(breachedPasswordCount).mockResolvedValueOnce(1234);
    fireEvent.click(screen.getByRole("button", { name: "Check if password has been exposed" }));
    expect(await screen.findByText("Exposed 1,234 times")).toBeTruthy();
  });
});

describe("identity titles", () => {
  it("offers the five titles and keeps a stored one outside the list", async () => {
    const sir = item(CipherKind.Identity, { id: "sir", identity: { ...FIXTURE_VAULT.ciphers[5].identity!, title: "Sir" } });
    open("/vault/sir/edit", [sir]);
    await screen.findByText("Edit identity");
    expect([...(screen.getByLabelText("Title") as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      "-- Select --",
      "Mr",
      "Mrs",
      "Ms",
      "Mx",
      "Dr",
    ]);
    type("Item name (required)", "Sir");
    submit();
    await waitFor(() => expect(store().saveCipher).toHaveBeenCalled());
    expect(store().saveCipher.mock.calls[0][0].identity!.title).toBe("Sir");
  });
});
