// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppState, ExportLeftOut } from "../app_state";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { requestMasterPassword } from "../ui_foundation/reprompt";
import { ExportVaultScreen } from "./ExportVaultScreen";
import { appStore, resetAppStore } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn(async () => true) }));
vi.mock("../ui_foundation/reprompt", () => ({ requestMasterPassword: vi.fn(async () => "master") }));

const ENCRYPTED = "This file export will be encrypted. Keep it safe.";
const PLAIN = /^This export contains your vault data in an unencrypted format\./;

function show() {
  render(
    <MemoryRouter>
      <ExportVaultScreen />
    </MemoryRouter>,
  );
}

const choose = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const submit = () => fireEvent.click(screen.getByRole("button", { name: "Export vault" }));
const exportVault = () => appStore.getState().exportVault;
const toast = () => appStore.getState().toast;
/** The store's export: it asks with what it would leave out, and writes when the user agrees. */
const writes =
  (leftOut: ExportLeftOut | null = null, written = true): AppState["exportVault"] =>
  async (_choices, confirm) =>
    (await confirm(leftOut)) ? { written, leftOut } : null;

beforeEach(() => {
  resetAppStore();
  exportVault().mockImplementation(writes());
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
  vi.mocked(requestMasterPassword).mockReset().mockResolvedValue("master");
});
afterEach(cleanup);

describe("ExportVaultScreen", () => {
  it.each([
    ["plain JSON", "json", null, PLAIN],
    ["the account-restricted form", "encrypted_json", null, ENCRYPTED],
    ["the password-protected form", "encrypted_json", "file pw", ENCRYPTED],
  ])("asks both questions for %s, hands the choices to the store and tells the export", async (_case, format, filePassword, body) => {
    show();
    choose("File format", format);
    if (filePassword) {
      fireEvent.click(screen.getByLabelText(/Password protected/));
      type("File password", filePassword);
      type("Confirm file password", filePassword);
    }
    submit();
    await waitFor(() => expect(toast()).toHaveBeenCalledWith("Vault exported"));
    expect(exportVault().mock.calls[0][0]).toEqual({
      format,
      exportType: filePassword ? "password" : "account",
      filePassword: filePassword ?? "",
    });
    expect(confirmDialog).toHaveBeenCalledWith(expect.objectContaining({ title: "Confirm vault export", confirmLabel: "Export vault" }));
    expect(vi.mocked(confirmDialog).mock.calls[0][0].body).toMatch(body);
    expect(requestMasterPassword).toHaveBeenCalledWith("Export vault", "Enter your master password to export your vault data.");
  });

  it("checks the file password and its confirmation before asking anything", async () => {
    show();
    choose("File format", "encrypted_json");
    fireEvent.click(screen.getByLabelText(/Password protected/));
    submit();
    expect(toast()).toHaveBeenCalledWith("File password is required", "error");
    type("File password", "one");
    type("Confirm file password", "two");
    submit();
    expect(toast()).toHaveBeenCalledWith("File passwords do not match", "error");
    expect(confirmDialog).not.toHaveBeenCalled();
    expect(exportVault()).not.toHaveBeenCalled();
  });

  it.each([
    ["the confirmation", () => vi.mocked(confirmDialog).mockResolvedValue(false)],
    ["the master password", () => vi.mocked(requestMasterPassword).mockResolvedValue(null)],
    ["the save dialog", () => exportVault().mockImplementation(writes(null, false))],
  ])("says nothing when %s is cancelled", async (_case, cancel) => {
    cancel();
    show();
    submit();
    await waitFor(() => expect(exportVault()).toHaveBeenCalled());
    await waitFor(() => expect(screen.getByRole("button", { name: "Export vault" }).hasAttribute("disabled")).toBe(false));
    expect(toast()).not.toHaveBeenCalled();
  });

  it.each([
    [
      "its message",
      new Error("The save dialog could not be shown, so nothing was written."),
      "The save dialog could not be shown, so nothing was written.",
    ],
    ["a stand-in for a failure without one", new Error(""), "Export failed"],
  ])("shows a failure of the export in an error toast with %s", async (_case, failure, text) => {
    exportVault().mockRejectedValue(failure);
    show();
    submit();
    await waitFor(() => expect(toast()).toHaveBeenCalledWith(text, "error"));
  });

  it("says in the question and after the export what could not be decrypted", async () => {
    exportVault().mockImplementation(writes({ items: 2, folders: 1 }));
    show();
    choose("File format", "csv");
    submit();
    const note = "2 item(s) and 1 folder(s)";
    await waitFor(() => expect(toast()).toHaveBeenCalledWith(`Vault exported without ${note} that could not be decrypted`));
    expect(vi.mocked(confirmDialog).mock.calls[0][0].body).toContain(`${note} could not be decrypted and will be left out.`);
  });

  it.each<[string, ExportLeftOut, string, string]>([
    [
      "the kinds alone",
      { items: 0, folders: 0, kinds: { cards: 2, identities: 1, sshKeys: 1 } },
      " A .csv file holds only logins and secure notes: 2 cards, 1 identity and 1 SSH key will be left out.",
      "Vault exported",
    ],
    [
      "one kind beside what could not be decrypted",
      { items: 1, folders: 0, kinds: { cards: 0, identities: 0, sshKeys: 3 } },
      " 1 item(s) could not be decrypted and will be left out. A .csv file holds only logins and secure notes: 3 SSH keys will be left out.",
      "Vault exported without 1 item(s) that could not be decrypted",
    ],
  ])("names in the question, by kind and count, what a CSV has no place for: %s", async (_case, leftOut, question, told) => {
    exportVault().mockImplementation(writes(leftOut));
    show();
    choose("File format", "csv");
    submit();
    await waitFor(() => expect(toast()).toHaveBeenCalledWith(told));
    const body = String(vi.mocked(confirmDialog).mock.calls[0][0].body);
    expect(body).toMatch(PLAIN);
    expect(body.endsWith(`Delete it immediately after you are done using it.${question}`)).toBe(true);
  });

  it("is busy from the answered questions to the end of the export, and starts no second one", async () => {
    let finish = () => {};
    exportVault().mockImplementation(async (_choices, confirm) => {
      expect(screen.getByRole("button", { name: "Export vault" }).hasAttribute("disabled")).toBe(false);
      await confirm(null);
      await new Promise<void>((resolve) => (finish = resolve));
      return { written: true, leftOut: null };
    });
    show();
    submit();
    const button = screen.getByRole("button", { name: "Export vault" });
    await waitFor(() => expect(button.hasAttribute("disabled")).toBe(true));
    fireEvent.submit(button.closest("form")!);
    act(() => finish());
    await waitFor(() => expect(toast()).toHaveBeenCalledWith("Vault exported"));
    expect(exportVault()).toHaveBeenCalledTimes(1);
  });
});
