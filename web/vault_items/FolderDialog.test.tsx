// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { confirmDialog } from "../ui_foundation/confirmDialog";
import { FolderDialog } from "./FolderDialog";
import { appStore } from "../app_state/test/standInStore";
import { resetVaultStore } from "./test/vaultStore";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("./test/mocks")).confirmModule());

function Harness({ folder }: { folder?: { id: string; name: string } }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <FolderDialog open={open} onClose={() => setOpen(false)} folder={folder} />
    </>
  );
}

const nameField = () => screen.getByLabelText("Name") as HTMLInputElement;

beforeEach(() => {
  resetVaultStore();
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true);
});
afterEach(cleanup);

describe("FolderDialog", () => {
  it("does nothing for a name of spaces and saves a trimmed name", async () => {
    render(<Harness />);
    expect(screen.getByRole("heading", { name: "New folder" })).toBeTruthy();
    fireEvent.change(nameField(), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(appStore.getState().saveFolder).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();

    fireEvent.change(nameField(), { target: { value: "  Travel  " } });
    fireEvent.submit(nameField().form!);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(appStore.getState().saveFolder).toHaveBeenCalledWith(null, "Travel");
    expect(appStore.getState().toast).toHaveBeenCalledWith("Folder added");
  });

  it("shows the saved name again after typing and cancelling", async () => {
    render(<Harness folder={{ id: "f1", name: "Work" }} />);
    expect(nameField().value).toBe("Work");
    fireEvent.change(nameField(), { target: { value: "Typed" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByText("reopen"));
    await waitFor(() => expect(nameField().value).toBe("Work"));
    expect(appStore.getState().saveFolder).not.toHaveBeenCalled();
  });

  it("keeps the dialog and the typed name when saving fails", async () => {
    appStore.getState().saveFolder.mockRejectedValueOnce(new Error("Folder not found"));
    render(<Harness folder={{ id: "f1", name: "Work" }} />);
    fireEvent.change(nameField(), { target: { value: "Play" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(appStore.getState().toast).toHaveBeenCalledWith("Folder not found", "error"));
    expect(nameField().value).toBe("Play");
  });

  it("deletes after the danger confirmation", async () => {
    render(<Harness folder={{ id: "f1", name: "Work" }} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(appStore.getState().deleteFolder).toHaveBeenCalledWith("f1"));
    expect(confirmDialog).toHaveBeenCalledWith({
      title: "Delete folder",
      body: 'Are you sure you want to delete this folder? Items in it will be moved to "No folder".',
      confirmLabel: "Delete",
      danger: true,
    });
    expect(appStore.getState().toast).toHaveBeenCalledWith("Folder deleted");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("keeps the folder when the confirmation is cancelled", async () => {
    vi.mocked(confirmDialog).mockResolvedValue(false);
    render(<Harness folder={{ id: "f1", name: "Work" }} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(confirmDialog).toHaveBeenCalled());
    expect(appStore.getState().deleteFolder).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});
