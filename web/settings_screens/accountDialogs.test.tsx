// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, fakeAccount, realAccountSecurity, resetAppStore } from "../app_state/test/standInStore";
import {
  emptyVault,
  generateRsaKeyPair,
  encryptBytes,
  publicKeyFromPrivate,
  serializeEncryptedString,
  SymmetricKey,
} from "../vault_crypto";

const updateProfile = vi.hoisted(() => vi.fn(async () => null));
vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../server_api", async (original) => ({
  ...(await original<typeof import("../server_api")>()),
  apiUpdateProfile: updateProfile,
}));

import { fingerprintPhrase } from "./fingerprintPhrase";
import { FingerprintPhraseDialog } from "./FingerprintPhraseDialog";
import { FoldersScreen } from "./FoldersScreen";
import { MyAccountDialog } from "./MyAccountDialog";

const userKey = SymmetricKey.fromB64(btoa(String.fromCharCode(...Array.from({ length: 64 }, (_, i) => i))));

beforeEach(() => {
  resetAppStore(realAccountSecurity, {
    status: "unlocked",
    account: fakeAccount("u1", { name: "Ada" }),
    unlockedKeys: { userKey, orgKeys: new Map() },
  });
  updateProfile.mockClear();
});
afterEach(cleanup);

const state = () => appStore.getState();

describe("FingerprintPhraseDialog", () => {
  it("shows the account's phrase from its private key, and Unavailable without one", async () => {
    const { privateKey } = await generateRsaKeyPair();
    const account = {
      ...fakeAccount("7a3c5d7e-0000-4000-8000-000000000001"),
      encPrivateKey: serializeEncryptedString(await encryptBytes(privateKey, userKey)),
    };
    appStore.setState({ account });
    const expected = (await fingerprintPhrase(account.userId, await publicKeyFromPrivate(privateKey))).join("-");
    const { unmount } = render(<FingerprintPhraseDialog open onClose={() => {}} />);
    const shown = await screen.findByText(expected);
    // Lines break after a word's hyphen only, never inside a word.
    expect(shown.querySelectorAll("wbr")).toHaveLength(expected.split("-").length - 1);
    expect(shown.className).not.toContain("break-all");
    unmount();

    appStore.setState({ account: { ...account, encPrivateKey: null } });
    render(<FingerprintPhraseDialog open onClose={() => {}} />);
    expect(await screen.findByText("Unavailable")).toBeTruthy();
  });

  it("explains fingerprints on a neutral public page, not another product's help", async () => {
    const { openExternalUrl } = await import("../app_state");
    render(<FingerprintPhraseDialog open onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /Learn more/ }));
    expect(openExternalUrl).toHaveBeenCalledWith("https://en.wikipedia.org/wiki/Public_key_fingerprint");
  });
});

describe("the account dialogs hold the keyboard", () => {
  function Opened({ Dialog }: { Dialog: typeof MyAccountDialog }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        {open && <Dialog open onClose={() => setOpen(false)} />}
      </>
    );
  }

  it.each([
    ["My account", MyAccountDialog, () => screen.getByLabelText("Name"), true],
    ["Fingerprint phrase", FingerprintPhraseDialog, () => screen.getByRole("dialog"), false],
  ])("%s takes the focus, runs its primary action on Enter and gives the focus back", async (_title, Dialog, first, submits) => {
    render(<Opened Dialog={Dialog} />);
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    act(() => fireEvent.click(opener));
    expect(document.activeElement).toBe(first());
    const form = screen.getByRole("dialog").querySelector("form");
    expect(form !== null).toBe(submits);
    if (form) {
      fireEvent.submit(form);
      await act(async () => {});
      expect(updateProfile).toHaveBeenCalledWith("Ada", null);
    } else {
      fireEvent.keyDown(window, { key: "Escape" });
    }
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

describe("MyAccountDialog", () => {
  it("sends the name as typed with the current hint, syncs and closes", async () => {
    appStore.setState({
      account: {
        ...state().account!,
        sync: { head: { profile: { email: "u1@example.com", masterPasswordHint: "the usual" }, folders: [] }, changes: [] },
      },
    });
    const onClose = vi.fn();
    render(<MyAccountDialog open onClose={onClose} />);
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Ada");
    expect((screen.getByLabelText("Email") as HTMLInputElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  Ada L. " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await act(async () => {});
    expect(updateProfile).toHaveBeenCalledWith("  Ada L. ", "the usual");
    expect(state().syncAfterChange).toHaveBeenCalledTimes(1);
    expect(state().toast).toHaveBeenCalledWith("Account saved");
    expect(onClose).toHaveBeenCalled();
  });

  it("a refused update is shown and the dialog stays open", async () => {
    updateProfile.mockRejectedValueOnce(new Error("The name is too long"));
    const onClose = vi.fn();
    render(<MyAccountDialog open onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await act(async () => {});
    expect(updateProfile).toHaveBeenCalledWith("Ada", null);
    expect(state().toast).toHaveBeenCalledWith("The name is too long", "error");
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("FoldersScreen", () => {
  const renderFolders = () =>
    render(
      <MemoryRouter>
        <FoldersScreen />
      </MemoryRouter>,
    );

  it("without folders offers a new one; with folders lists them and opens the one clicked", () => {
    const { unmount } = renderFolders();
    expect(screen.getByText("There are no folders to list")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "New folder" }));
    expect(screen.getByRole("dialog").textContent).toContain("New folder");
    unmount();

    appStore.setState({
      vault: {
        ...emptyVault(),
        folders: [
          { id: "f1", name: "Bills", revisionDate: "2026-03-01T00:00:00Z" },
          { id: "f2", name: "Work", revisionDate: "2026-03-01T00:00:00Z" },
        ],
      },
    });
    renderFolders();
    expect(screen.getAllByRole("button").map((row) => row.textContent)).toEqual(expect.arrayContaining(["Bills", "Work"]));
    fireEvent.click(screen.getByText("Work"));
    expect(screen.getByRole("dialog").textContent).toContain("Edit folder");
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Work");
  });

  it("draws a few of a server's many folders", async () => {
    const folders = Array.from({ length: 5_000 }, (_, i) => ({ id: `f${i}`, name: `Folder ${i}`, revisionDate: "" }));
    appStore.setState({ vault: { ...emptyVault(), folders } });
    renderFolders();
    expect(await screen.findByText("Folder 0")).toBeTruthy();
    expect(screen.getAllByText(/^Folder \d+$/).length).toBeLessThan(200);
  });
});
