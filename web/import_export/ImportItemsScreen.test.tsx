// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppState } from "../app_state";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { emptyVault } from "../vault_crypto";
import { FilePasswordRequiredError } from "../vault_transfer";
import { ImportItemsScreen } from "./ImportItemsScreen";
import { appStore, hostServices, resetAppStore } from "../app_state/test/standInStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn(async () => true) }));

const CSV = "name,url,username,password\nMail,https://mail.example,me,pw\nShop,https://shop.example,me,pw2";

function show() {
  render(
    <MemoryRouter initialEntries={["/settings/import"]}>
      <Routes>
        <Route path="/settings/import" element={<ImportItemsScreen />} />
        <Route path="/vault" element={<p>Vault list</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const choose = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const paste = (text: string) =>
  fireEvent.change(screen.getByLabelText("or copy/paste the import file contents"), { target: { value: text } });
const submit = () => fireEvent.click(screen.getByRole("button", { name: "Import data" }));
const importItems = () => appStore.getState().importItems;
/** The store's import of two items: it asks, and imports them when the user agrees. */
const importsTwo: AppState["importItems"] = async (_choices, confirm) => ((await confirm(2)) ? 2 : null);

beforeEach(() => {
  resetAppStore({ vault: { ...emptyVault(), folders: [{ id: "f1", name: "Work", revisionDate: "" }] } });
  importItems().mockImplementation(importsTwo);
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
});
afterEach(cleanup);

describe("ImportItemsScreen", () => {
  it("hands the pasted text and the choices to the store, asks with its count, tells it and goes to the vault", async () => {
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await screen.findByText("Vault list");
    expect(importItems()).toHaveBeenCalledWith(
      { format: "genericcsv", file: null, pasted: CSV, password: "", folderId: null },
      expect.any(Function),
      expect.any(Function),
    );
    expect(confirmDialog).toHaveBeenCalledWith({
      title: "Import items",
      body: "2 item(s) will be imported into your vault.",
      confirmLabel: "Import",
    });
    expect(appStore.getState().toast).toHaveBeenCalledWith("Imported 2 item(s)");
  });

  it("hands over the chosen folder and file, the file kept across format changes", async () => {
    const file = new File([CSV], "passwords.csv");
    hostServices.pickFile.mockResolvedValue(file);
    show();
    choose("Destination folder", "f1");
    choose("File format", "chromecsv");
    fireEvent.click(screen.getByRole("button", { name: "Choose file" }));
    await screen.findByText("passwords.csv");
    expect(hostServices.pickFile).toHaveBeenCalledWith(".csv,text/csv");
    choose("File format", "genericcsv");
    paste("name\nOnly one");
    submit();
    await screen.findByText("Vault list");
    expect(importItems().mock.calls[0][0]).toMatchObject({ format: "genericcsv", file, folderId: "f1" });
  });

  it("stays on the form and says nothing when the user declines", async () => {
    vi.mocked(confirmDialog).mockResolvedValue(false);
    show();
    paste(CSV);
    submit();
    await waitFor(() => expect(confirmDialog).toHaveBeenCalled());
    await waitFor(() => expect(screen.getByRole("button", { name: "Import data" }).hasAttribute("disabled")).toBe(false));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText("Vault list")).toBeNull();
    expect(appStore.getState().toast).not.toHaveBeenCalled();
  });

  it.each([
    ["its message", new Error("No items were found in the file."), "No items were found in the file."],
    ["a stand-in for a failure without one", new Error(""), "Import failed"],
  ])("shows a failure in the error callout with %s, and stays", async (_case, failure, text) => {
    importItems().mockRejectedValue(failure);
    show();
    paste(CSV);
    submit();
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(appStore.getState().toast).not.toHaveBeenCalled();
  });

  it("reveals the file password after a protected file was read without it, whatever the format", async () => {
    importItems().mockRejectedValue(new FilePasswordRequiredError());
    show();
    choose("File format", "genericcsv");
    expect(screen.queryByLabelText("File password (for password-protected exports)")).toBeNull();
    paste("{}");
    submit();
    expect((await screen.findByRole("alert")).textContent).toBe("This file is password protected. Please enter the file password.");
    expect(screen.getByLabelText("File password (for password-protected exports)")).toBeTruthy();
  });

  it("shows what the store reports read, encrypted and sent while the import runs", async () => {
    let finish = () => {};
    importItems().mockImplementation(async (_choices, confirm, progress) => {
      await confirm(2);
      progress?.({ total: 2, read: 2, encrypted: 2, sent: 0 });
      await new Promise<void>((resolve) => (finish = resolve));
      return 2;
    });
    show();
    paste(CSV);
    submit();
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Read 2 item(s) · encrypted 2 of 2 · sent 0 of 2"));
    act(() => finish());
    await screen.findByText("Vault list");
  });
});
