// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiImportCiphers, UnreadableAnswerError } from "../server_api";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { decryptText, emptyVault, SymmetricKey } from "../vault_crypto";
import { exportPasswordProtectedJson } from "./exportDocuments";
import { ImportItemsScreen, MISSING_DESTINATION } from "./ImportItemsScreen";
import { appStore, pickFile, resetFakeStore } from "./test/fakeAppState";

vi.mock("../app_state", () => import("./test/fakeAppState"));
vi.mock("../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn(async () => true) }));
vi.mock("../server_api", async (original) => ({ ...(await original<object>()), apiImportCiphers: vi.fn(async () => {}) }));

const userKey = SymmetricKey.generate();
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

beforeEach(() => {
  const vault = { ...emptyVault(), folders: [{ id: "f1", name: "Work", revisionDate: "" }] };
  resetFakeStore({ ring: { userKey, orgKeys: new Map() }, vault });
  vi.mocked(apiImportCiphers).mockReset().mockResolvedValue(undefined);
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
});
afterEach(cleanup);

describe("ImportItemsScreen", () => {
  it("imports pasted CSV in one request, syncs, tells the count and goes to the vault", async () => {
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await screen.findByText("Vault list");
    expect(confirmDialog).toHaveBeenCalledWith({
      title: "Import items",
      body: "2 item(s) will be imported into your vault.",
      confirmLabel: "Import",
    });
    expect(apiImportCiphers).toHaveBeenCalledTimes(1);
    expect(appStore.getState().sync).toHaveBeenCalledWith({ silent: true });
    expect(appStore.getState().toast).toHaveBeenCalledWith("Imported 2 item(s)");
  });

  it("reports the import and leaves the form when the sync after it fails, so it cannot be sent twice", async () => {
    appStore.getState().sync.mockRejectedValue(new Error("Server unreachable"));
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await screen.findByText("Vault list");
    const toast = appStore.getState().toast;
    expect(toast).toHaveBeenCalledWith("Imported 2 item(s)");
    expect(toast).toHaveBeenCalledWith("The vault could not be refreshed: Server unreachable", "error");
    expect(apiImportCiphers).toHaveBeenCalledTimes(1);
  });

  it("runs one more sync after one that was already running", async () => {
    appStore.setState({ syncing: true });
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await waitFor(() => expect(apiImportCiphers).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(appStore.getState().sync).not.toHaveBeenCalled();
    act(() => appStore.setState({ syncing: false }));
    await screen.findByText("Vault list");
    expect(appStore.getState().sync).toHaveBeenCalledTimes(1);
  });

  it("files every item into the chosen folder by its id, and refuses a folder that is gone", async () => {
    show();
    choose("Destination folder", "f1");
    choose("File format", "bitwardencsv");
    paste("folder,type,name\nOther,login,A\n,note,B");
    submit();
    await screen.findByText("Vault list");
    const body = vi.mocked(apiImportCiphers).mock.calls[0][0];
    expect(body.folders).toHaveLength(1);
    expect(Object.keys(body.folders[0])).toEqual(["name", "id"]);
    expect(body.folders[0].id).toBe("f1");
    expect(await decryptText(body.folders[0].name, userKey)).toBe("Work");
    expect(body.folderRelationships).toEqual([
      { key: 0, value: 0 },
      { key: 1, value: 0 },
    ]);

    cleanup();
    vi.mocked(apiImportCiphers).mockClear();
    show();
    choose("Destination folder", "f1");
    act(() => appStore.setState({ vault: emptyVault() }));
    choose("File format", "bitwardencsv");
    paste("type,name\nlogin,A");
    submit();
    expect((await screen.findByRole("alert")).textContent).toBe(MISSING_DESTINATION);
    expect(apiImportCiphers).not.toHaveBeenCalled();
  });

  it.each([
    ["nothing to import", "genericcsv", "   ", "Select a file or paste the contents to import."],
    ["no items", "genericcsv", "name,url\n\n", "No items were found in the file."],
    ["an open quote", "genericcsv", 'name\n"open', "The quoted cell that starts on line 2 is never closed."],
    ["malformed JSON", "bitwardenjson", "{", "JSON"],
  ])("shows %s in the error callout and sends nothing", async (_case, format, text, message) => {
    show();
    choose("File format", format);
    paste(text);
    submit();
    expect((await screen.findByRole("alert")).textContent).toContain(message);
    expect(apiImportCiphers).not.toHaveBeenCalled();
  });

  it("sends nothing when the confirmation is refused", async () => {
    vi.mocked(confirmDialog).mockResolvedValue(false);
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await waitFor(() => expect(confirmDialog).toHaveBeenCalled());
    await waitFor(() => expect(screen.getByRole("button", { name: "Import data" }).hasAttribute("disabled")).toBe(false));
    expect(apiImportCiphers).not.toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("asks for the file password of a protected file, also when another format is chosen", async () => {
    const file = await exportPasswordProtectedJson('{"encrypted":false,"items":[{"type":2,"name":"N"}]}', "pw");
    show();
    choose("File format", "bitwardenjson");
    paste(file);
    submit();
    expect((await screen.findByRole("alert")).textContent).toBe("This file is password protected. Please enter the file password.");
    choose("File format", "genericcsv");
    expect(screen.getByLabelText("File password (for password-protected exports)")).toBeTruthy();
  }, 30_000);

  it("prefers a chosen file over pasted text and keeps it across format changes", async () => {
    pickFile.mockResolvedValue(new File([CSV], "passwords.csv"));
    show();
    choose("File format", "chromecsv");
    fireEvent.click(screen.getByRole("button", { name: "Choose file" }));
    await screen.findByText("passwords.csv");
    expect(pickFile).toHaveBeenCalledWith(".csv,text/csv");
    choose("File format", "genericcsv");
    paste("name\nOnly one");
    submit();
    await screen.findByText("Vault list");
    expect(vi.mocked(apiImportCiphers).mock.calls[0][0].ciphers).toHaveLength(2);
  });

  it("shows what was read, encrypted and sent while the request is under way", async () => {
    let answer = () => {};
    vi.mocked(apiImportCiphers).mockImplementation(() => new Promise<void>((resolve) => (answer = resolve)));
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Read 2 item(s) · encrypted 2 of 2 · sent 0 of 2"));
    act(() => answer());
    await screen.findByText("Vault list");
  });

  it("tells the import as soon as its request answered, while the sync after it still hangs", async () => {
    appStore.getState().sync.mockReturnValue(new Promise(() => {}));
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    await screen.findByText("Vault list");
    expect(appStore.getState().toast).toHaveBeenCalledWith("Imported 2 item(s)");
    expect(appStore.getState().sync).toHaveBeenCalledWith({ silent: true });
  });

  it("claims nothing when the server answered with a web page", async () => {
    vi.mocked(apiImportCiphers).mockRejectedValue(new UnreadableAnswerError(200, "<html>Portal</html>"));
    show();
    choose("File format", "genericcsv");
    paste(CSV);
    submit();
    expect((await screen.findByRole("alert")).textContent).toBe("The server's answer could not be read");
    expect(appStore.getState().toast).not.toHaveBeenCalled();
  });

  it("tells exactly how many items arrived when a later request fails, and brings them into the vault", async () => {
    // 2,000 notes of 9,000 characters: more than one request may carry.
    const rows = Array.from({ length: 2_000 }, (_, index) => `Note ${index},${"n".repeat(9_000)}`);
    vi.mocked(apiImportCiphers).mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("Request failed (413)"));
    show();
    choose("File format", "genericcsv");
    paste(["name,notes", ...rows].join("\n"));
    submit();
    const alert = await screen.findByRole("alert", undefined, { timeout: 30_000 });
    const imported = vi.mocked(apiImportCiphers).mock.calls[0][0].ciphers.length;
    expect(imported).toBeGreaterThan(0);
    expect(imported).toBeLessThan(2_000);
    expect(alert.textContent).toBe(
      `The import stopped after ${imported} of 2000 item(s): Request failed (413). ` +
        `Those ${imported} item(s) are in your vault; importing the same file again would add them a second time.`,
    );
    expect(appStore.getState().toast).not.toHaveBeenCalledWith(expect.stringMatching(/^Imported/));
    expect(appStore.getState().sync).toHaveBeenCalledWith({ silent: true });
  }, 60_000);
});
