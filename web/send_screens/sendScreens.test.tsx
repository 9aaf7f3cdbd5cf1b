// @vitest-environment happy-dom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { SEND_WITHOUT_KEY_MESSAGE, UNDECRYPTABLE_SEND_MESSAGE } from "../vault_crypto";
import { appStore, hostServices } from "../app_state/test/standInStore";
import { resetSendStore, SERVER, sendOf } from "./test/sendStore";
import { at, renderSendAt } from "./test/renderSend";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/confirmDialog", () => ({ confirmDialog: vi.fn(async () => true) }));

afterEach(cleanup);

const LINK = `${SERVER}/#/send/acc/${Buffer.alloc(16, 7).toString("base64url")}`;
const rowNames = () => [...document.querySelectorAll("[data-send-id] .font-bold")].map((e) => e.textContent);
const state = () => appStore.getState();
const fileSend = sendOf({
  id: "f1",
  type: 1,
  name: "Report",
  text: null,
  file: { id: "fid", fileName: "report.pdf", size: "5", sizeName: "5 bytes" },
});

async function openMenu(name: string) {
  const row = screen.getByText(name).closest("[data-send-id]") as HTMLElement;
  fireEvent.click(within(row).getByRole("button", { name: "Send options" }));
  return screen.getByRole("menu");
}

describe("SendListScreen", () => {
  it("filters by the type key and by search, keeping other keys", () => {
    resetSendStore([sendOf({ name: "Alpha note" }), fileSend]);
    renderSendAt("/send?type=1&x=y");
    expect(rowNames()).toEqual(["Report"]);
    fireEvent.click(screen.getByRole("button", { name: "Text" }));
    expect(at.path).toBe("/send?type=0&x=y");
    expect(rowNames()).toEqual(["Alpha note"]);
    fireEvent.click(screen.getByRole("button", { name: "All" }));
    fireEvent.change(screen.getByPlaceholderText("Search Sends"), { target: { value: "REP" } });
    expect(rowNames()).toEqual(["Report"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(rowNames()).toEqual(["Alpha note", "Report"]);
  });

  it("tells an empty account from an empty filter", () => {
    resetSendStore([sendOf()]);
    renderSendAt("/send?type=2");
    expect(screen.getByText("No matching Sends")).toBeTruthy();
    // Only the header's menu: the empty state offers no button.
    expect(screen.getAllByRole("button", { name: "New Send" })).toHaveLength(1);
    cleanup();
    resetSendStore([]);
    renderSendAt("/send");
    expect(screen.getByText("No active Sends")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "New Send" })[1]);
    expect(at.path).toBe("/send/new?type=0");
  });

  it("shows the badge and offers Remove password only for a password Send", async () => {
    resetSendStore([sendOf({ id: "p", name: "Locked", hasPassword: true, disabled: true }), sendOf({ id: "o", name: "Open" })]);
    renderSendAt("/send");
    expect(screen.getByText("Disabled")).toBeTruthy();
    expect(within(await openMenu("Open")).queryByText("Remove password")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    cleanup();
    renderSendAt("/send");
    fireEvent.click(within(await openMenu("Locked")).getByText("Remove password"));
    await waitFor(() => expect(state().removeSendPassword).toHaveBeenCalledWith("p"));
    expect(state().toast).toHaveBeenCalledWith("Password removed");
  });

  it("copies the link from the row without opening the Send, and opens it on a click or Enter", async () => {
    resetSendStore([sendOf()]);
    renderSendAt("/send");
    fireEvent.click(screen.getByRole("button", { name: "Copy link" }));
    await waitFor(() => expect(state().copy).toHaveBeenCalledWith(LINK, "Send link"));
    expect(at.path).toBe("/send");
    fireEvent.keyDown(screen.getByText("Note").closest("[data-send-id]")!, { key: "Enter" });
    expect(at.path).toBe("/send/s1");
  });

  it("refuses to copy a link without key material, and reports a failed deletion", async () => {
    resetSendStore([sendOf({ keyMaterial: "", decryptionFailed: true })]);
    renderSendAt("/send");
    fireEvent.click(screen.getByRole("button", { name: "Copy link" }));
    await waitFor(() => expect(state().toast).toHaveBeenCalledWith(SEND_WITHOUT_KEY_MESSAGE, "error"));
    expect(state().copy).not.toHaveBeenCalled();
    state().deleteSend.mockRejectedValueOnce(new Error("Send not found"));
    fireEvent.click(within(await openMenu("Note")).getByText("Delete"));
    await waitFor(() => expect(state().toast).toHaveBeenCalledWith("Send not found", "error"));
    expect(at.path).toBe("/send");
  });
});

describe("SendListScreen after a deletion from a row's menu", () => {
  it("keeps the focus in the list: on the next row, or the one before when the last went", async () => {
    resetSendStore([sendOf({ id: "a", name: "Alpha" }), sendOf({ id: "b", name: "Beta" }), sendOf({ id: "c", name: "Gamma" })]);
    state().deleteSend.mockImplementation(async (id) => {
      appStore.setState({ vault: { ...state().vault, sends: state().vault.sends.filter((send) => send.id !== id) } });
    });
    renderSendAt("/send");
    const focusedRow = () => document.activeElement?.closest<HTMLElement>("[data-send-id]")?.dataset.sendId;
    for (const [name, next] of [
      ["Beta", "c"],
      ["Gamma", "a"],
    ]) {
      const row = screen.getByText(name).closest<HTMLElement>("[data-send-id]")!;
      within(row).getByRole("button", { name: "Send options" }).focus();
      fireEvent.click(within(await openMenu(name)).getByText("Delete"));
      await waitFor(() => expect(row.isConnected).toBe(false));
      expect(focusedRow()).toBe(next);
      expect(document.activeElement?.getAttribute("role")).toBe("button");
    }
  });
});

describe("SendEditScreen", () => {
  const fill = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
  const save = () => act(async () => void fireEvent.click(screen.getAllByRole("button", { name: "Save" })[1]));

  it("creates a text Send, copies its link and goes back to the list", async () => {
    resetSendStore();
    renderSendAt("/send/new");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("New text Send");
    await save();
    expect(screen.getByRole("alert").textContent).toBe("Name is required.");
    fill("Name (required)", "Wifi");
    fill("Text", "secret");
    fill("Maximum access count", "-3");
    await save();
    expect(state().saveSend).toHaveBeenCalledWith(expect.objectContaining({ name: "Wifi", text: "secret", maxAccessCount: 1 }), null);
    expect(state().tryCopy).toHaveBeenCalledWith(
      `${SERVER}/#/send/acc/${Buffer.alloc(16, 7).toString("base64url")}`,
      "Send created and link",
    );
    expect(at.path).toBe("/send");
  });

  it("says the Send was created when its link could not be copied", async () => {
    resetSendStore().tryCopy.mockResolvedValueOnce(false);
    renderSendAt("/send/new?type=0");
    fill("Name (required)", "Wifi");
    fill("Text", "secret");
    await save();
    expect(state().toast).toHaveBeenCalledWith("Send created");
    expect(at.path).toBe("/send");
  });

  it("takes a chosen file's name only while the name is empty, and shows a save error in place", async () => {
    resetSendStore().saveSend.mockRejectedValueOnce(new Error("The file could not be uploaded (boom), so no Send was created."));
    hostServices.pickFile.mockResolvedValue(new File(["abc"], "photo.png"));
    renderSendAt("/send/new?type=1");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("New file Send");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Choose file" })));
    expect((screen.getByLabelText("Name (required)") as HTMLInputElement).value).toBe("photo.png");
    fill("Name (required)", "Holiday");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Choose file" })));
    expect((screen.getByLabelText("Name (required)") as HTMLInputElement).value).toBe("Holiday");
    await save();
    expect(screen.getByRole("alert").textContent).toBe("The file could not be uploaded (boom), so no Send was created.");
    expect(at.path).toBe("/send/new?type=1");
    expect(state().saveSend).toHaveBeenCalledWith(expect.objectContaining({ type: 1, fileName: "photo.png" }), expect.any(File));
  });

  it("saves an untouched existing Send with its dates and key, toasts and copies nothing", async () => {
    const send = sendOf({ deletionDate: "2026-03-20T01:02:03.456789Z", expirationDate: "2026-03-10T00:00:00.000001Z", accessCount: 2 });
    resetSendStore([send]);
    renderSendAt("/send/s1");
    expect(screen.getByText("Current access count: 2")).toBeTruthy();
    expect(screen.getByText(LINK)).toBeTruthy();
    await save();
    expect(state().saveSend).toHaveBeenCalledWith(
      expect.objectContaining({
        id: "s1",
        deletionDate: send.deletionDate,
        expirationDate: send.expirationDate,
        keyMaterial: send.keyMaterial,
      }),
      null,
    );
    expect(state().toast).toHaveBeenCalledWith("Send saved");
    expect(state().tryCopy).not.toHaveBeenCalled();
  });

  it("keeps the deletion date when its field is emptied and drops the expiration when that one is", async () => {
    resetSendStore([sendOf({ deletionDate: "2026-03-20T01:02:00.000Z", expirationDate: "2026-03-10T00:00:00.000Z" })]);
    renderSendAt("/send/s1");
    fill("Custom deletion date", "");
    fill("Custom expiration date", "");
    await save();
    expect(state().saveSend).toHaveBeenCalledWith(
      expect.objectContaining({ deletionDate: "2026-03-20T01:02:00.000Z", expirationDate: null }),
      null,
    );
  });

  it("opens an undecryptable Send read-only and never saves it", async () => {
    resetSendStore([sendOf({ name: "[error: cannot decrypt]", keyMaterial: "", text: null, decryptionFailed: true })]);
    renderSendAt("/send/s1");
    expect(screen.getByRole("alert").textContent).toBe(UNDECRYPTABLE_SEND_MESSAGE);
    expect((screen.getByLabelText("Name (required)") as HTMLInputElement).disabled).toBe(true);
    fireEvent.submit(document.getElementById("send-form")!);
    expect(state().saveSend).not.toHaveBeenCalled();
    // Deleting it stays possible.
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Delete" })));
    expect(vi.mocked(confirmDialog)).toHaveBeenCalled();
    expect(state().deleteSend).toHaveBeenCalledWith("s1");
    expect(at.path).toBe("/send");
  });

  it("brings each error it shows into view with the focus, not the one it opens with", async () => {
    const scrolled = vi.spyOn(HTMLElement.prototype, "scrollIntoView").mockImplementation(() => {});
    resetSendStore([sendOf({ name: "[error: cannot decrypt]", keyMaterial: "", text: null, decryptionFailed: true })]);
    const { unmount } = renderSendAt("/send/s1");
    expect(screen.getByRole("alert").contains(document.activeElement)).toBe(false);
    unmount();

    resetSendStore();
    renderSendAt("/send/new");
    for (const [typed, shown] of [
      ["", "Name is required."],
      ["", "Name is required."],
      ["Wifi", "Text is required."],
    ]) {
      fill("Name (required)", typed);
      screen.getByLabelText("Name (required)").focus();
      await save();
      expect(screen.getByRole("alert").textContent).toBe(shown);
      expect(screen.getByRole("alert").parentElement!.contains(document.activeElement)).toBe(true);
    }
    expect(scrolled).toHaveBeenCalledTimes(3);
    scrolled.mockRestore();
  });

  it("shows Send not found for an unknown id", () => {
    resetSendStore([sendOf()]);
    renderSendAt("/send/nope");
    expect(screen.getByText("Send not found")).toBeTruthy();
  });
});
