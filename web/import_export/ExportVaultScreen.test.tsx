// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { requestMasterPassword } from "../ui_foundation/reprompt";
import { CipherKind, DECRYPTION_FAILED_NAME, decryptText, emptyVault, newCipher, SymmetricKey, utf8Decode } from "../vault_crypto";
import { ExportVaultScreen } from "./ExportVaultScreen";
import { appStore, resetFakeStore, saveFileThroughHost } from "./test/fakeAppState";
import { FOLDERS, fixtureItems, fixtureSync } from "./test/fixtureVault";

vi.mock("../app_state", () => import("./test/fakeAppState"));
vi.mock("../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn(async () => true) }));
vi.mock("../ui_foundation/reprompt", () => ({ requestMasterPassword: vi.fn(async () => "master") }));

const userKey = SymmetricKey.generate();

function show() {
  render(
    <MemoryRouter>
      <ExportVaultScreen />
    </MemoryRouter>,
  );
}

const choose = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const submit = () => fireEvent.click(screen.getByRole("button", { name: "Export vault" }));
const savedText = () => utf8Decode((saveFileThroughHost.mock.calls[0] as unknown as [string, Uint8Array])[1]);
const savedName = () => (saveFileThroughHost.mock.calls[0] as unknown as [string])[0];

beforeEach(() => {
  resetFakeStore({
    vault: { ...emptyVault(), ciphers: fixtureItems(), folders: FOLDERS },
    account: { sync: fixtureSync() },
    ring: { userKey, orgKeys: new Map() },
  });
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
  vi.mocked(requestMasterPassword).mockReset().mockResolvedValue("master");
});
afterEach(cleanup);

describe("ExportVaultScreen", () => {
  it("writes plain JSON through the host's save dialog after both confirmations", async () => {
    show();
    submit();
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("Vault exported"));
    expect(confirmDialog).toHaveBeenCalledWith(expect.objectContaining({ title: "Confirm vault export", confirmLabel: "Export vault" }));
    expect(vi.mocked(confirmDialog).mock.calls[0][0].body).toMatch(/^This export contains your vault data in an unencrypted format\./);
    expect(requestMasterPassword).toHaveBeenCalledWith("Export vault", "Enter your master password to export your vault data.");
    expect(savedName()).toMatch(/^quillock_export_\d{4}-\d\d-\d{6}\.json$/);
    expect(JSON.parse(savedText()).items).toHaveLength(6);
  });

  it("writes the account-restricted form from the cached sync under the user key", async () => {
    show();
    choose("File format", "encrypted_json");
    submit();
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("Vault exported"));
    expect(vi.mocked(confirmDialog).mock.calls[0][0].body).toBe("This file export will be encrypted. Keep it safe.");
    expect(savedName()).toMatch(/^quillock_export_encrypted_/);
    const file = JSON.parse(savedText());
    expect(await decryptText(file.encKeyValidation_DO_NOT_EDIT, userKey)).toHaveLength(36);
    expect(file.items).toHaveLength(2);
  });

  it("checks the file password and its confirmation before asking anything", async () => {
    show();
    choose("File format", "encrypted_json");
    fireEvent.click(screen.getByLabelText(/Password protected/));
    submit();
    expect(appStore.getState().toast).toHaveBeenCalledWith("File password is required", "error");
    fireEvent.change(screen.getByLabelText("File password"), { target: { value: "one" } });
    fireEvent.change(screen.getByLabelText("Confirm file password"), { target: { value: "two" } });
    submit();
    expect(appStore.getState().toast).toHaveBeenCalledWith("File passwords do not match", "error");
    expect(confirmDialog).not.toHaveBeenCalled();
  });

  it.each([
    ["the confirmation", () => vi.mocked(confirmDialog).mockResolvedValue(false)],
    ["the master password", () => vi.mocked(requestMasterPassword).mockResolvedValue(null)],
    ["the save dialog", () => saveFileThroughHost.mockResolvedValue(false)],
  ])("says nothing when %s is cancelled", async (_case, cancel) => {
    cancel();
    show();
    submit();
    await waitFor(() => expect(confirmDialog).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(appStore.getState().toast).not.toHaveBeenCalled();
  });

  it("reports a save dialog that cannot be shown, and a missing sync for the account form", async () => {
    saveFileThroughHost.mockRejectedValue(new Error("The save dialog could not be shown, so nothing was written."));
    show();
    submit();
    await waitFor(() =>
      expect(appStore.getState().toast).toHaveBeenCalledWith("The save dialog could not be shown, so nothing was written.", "error"),
    );
    cleanup();
    resetFakeStore({ account: {}, ring: { userKey, orgKeys: new Map() } });
    show();
    choose("File format", "encrypted_json");
    submit();
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("The vault has not been synced yet.", "error"));
    expect(saveFileThroughHost).not.toHaveBeenCalled();
  });

  it("says how many items and folders could not be decrypted and leaves them out", async () => {
    const broken = { ...newCipher(CipherKind.Login), id: "bad", name: DECRYPTION_FAILED_NAME, decryptionFailed: true as const };
    const badFolder = { id: "bf", name: DECRYPTION_FAILED_NAME, revisionDate: "", decryptionFailed: true as const };
    appStore.setState({
      vault: { ...emptyVault(), ciphers: [...fixtureItems(), broken, { ...broken, id: "bad2" }], folders: [...FOLDERS, badFolder] },
    });
    show();
    choose("File format", "csv");
    submit();
    const note = "2 item(s) and 1 folder(s)";
    await waitFor(() =>
      expect(appStore.getState().toast).toHaveBeenCalledWith(`Vault exported without ${note} that could not be decrypted`),
    );
    expect(vi.mocked(confirmDialog).mock.calls[0][0].body).toContain(`${note} could not be decrypted and will be left out.`);
    expect(savedText()).not.toContain(DECRYPTION_FAILED_NAME);
  });
});
