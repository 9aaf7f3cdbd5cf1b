// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { breachedPasswordCount } from "../server_api";
import { ensureReprompt } from "../ui_foundation/reprompt";
import type { AttachmentInfo, DecryptedCipher } from "../vault_crypto";
import { AttachmentsSection, MAX_ATTACHMENT_BYTES } from "./AttachmentsSection";
import { CollectionsDialog } from "./CollectionsDialog";
import { ExposedPasswordCheck } from "./ExposedPasswordCheck";
import { MoveToOrganizationDialog } from "./MoveToOrganizationDialog";
import { PasswordHistoryDialog } from "./PasswordHistoryDialog";
import { SshKeyViewSection } from "./SshKeyViewSection";
import { appStore, hostServices } from "../app_state/test/standInStore";
import { resetVaultStore } from "../vault_items/test/vaultStore";

const { pickFile, saveFileAs } = hostServices;
import { FIXTURE_VAULT, login, ORG_A } from "../vault_items/test/fixtureVault";

vi.mock("../app_state", async () => (await import("../app_state/test/standInStore")).standInAppState());
vi.mock("../ui_foundation/reprompt", async () => (await import("../vault_items/test/mocks")).repromptModule());
vi.mock("../ui_foundation/confirmDialog", async () => (await import("../vault_items/test/mocks")).confirmModule());
vi.mock("../server_api", () => ({ breachedPasswordCount: vi.fn(), siteIconUrl: () => null }));

const store = () => appStore.getState();
const attachment = (id: string, fileName: string): AttachmentInfo => ({ id, url: "", fileName, key: null, size: 10, sizeName: "10 Bytes" });
const withFiles = (patch: Partial<DecryptedCipher> = {}) =>
  login("files", {}, { attachments: [attachment("a1", "../../.profile"), attachment("a2", "b.txt")], ...patch });

function fakeFile(size: number): File {
  return { name: "big.bin", size, arrayBuffer: async () => new ArrayBuffer(0) } as File;
}

beforeEach(() => {
  resetVaultStore(FIXTURE_VAULT);
  vi.mocked(ensureReprompt).mockReset().mockResolvedValue(true);
});
afterEach(cleanup);

describe("AttachmentsSection", () => {
  it.each([
    [MAX_ATTACHMENT_BYTES + 1, false],
    [MAX_ATTACHMENT_BYTES, true],
  ])("a file of %i bytes is uploaded: %s", async (size, uploaded) => {
    pickFile.mockResolvedValue(fakeFile(size));
    render(<AttachmentsSection item={withFiles()} />);
    fireEvent.click(screen.getByRole("button", { name: /Add/ }));
    if (uploaded) {
      await waitFor(() => expect(store().toast).toHaveBeenCalledWith("Attachment saved", undefined));
    } else {
      await waitFor(() => expect(store().toast).toHaveBeenCalledWith("Maximum file size is 500 MB.", "error"));
      expect(store().addAttachment).not.toHaveBeenCalled();
    }
  });

  it("hands the save dialog a cleaned file name and says nothing when it is cancelled", async () => {
    store().downloadAttachment.mockResolvedValue({ name: "../../.profile", data: new Uint8Array([7]) });
    saveFileAs.mockResolvedValue(false);
    render(<AttachmentsSection item={withFiles()} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Download" })[0]);
    await waitFor(() => expect(saveFileAs).toHaveBeenCalledWith("profile", new Uint8Array([7])));
    expect(store().toast).not.toHaveBeenCalled();
  });

  it("downloads nothing when the re-prompt is cancelled", async () => {
    vi.mocked(ensureReprompt).mockResolvedValue(false);
    render(<AttachmentsSection item={withFiles()} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Download" })[1]);
    await waitFor(() => expect(ensureReprompt).toHaveBeenCalled());
    expect(store().downloadAttachment).not.toHaveBeenCalled();
  });

  it("shows a failed download's message", async () => {
    store().downloadAttachment.mockRejectedValue(new Error("Attachment not found"));
    render(<AttachmentsSection item={withFiles()} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Download" })[1]);
    await waitFor(() => expect(store().toast).toHaveBeenCalledWith("Attachment not found", "error"));
  });

  it.each([
    ["in the trash", { deletedDate: "2026-01-01T00:00:00Z" }],
    ["not editable", { edit: false }],
  ])("an item %s offers Download only, and nothing without attachments", (_, patch) => {
    render(<AttachmentsSection item={withFiles(patch)} />);
    expect(screen.getAllByRole("button", { name: "Download" })).toHaveLength(2);
    expect(screen.queryByRole("button", { name: /Add/ })).toBeNull();
    expect(screen.queryByRole("button", { name: "Delete attachment" })).toBeNull();
    cleanup();
    const { container } = render(<AttachmentsSection item={withFiles({ ...patch, attachments: [] })} />);
    expect(container.innerHTML).toBe("");
  });

  it("deletes after confirming with the file name", async () => {
    render(<AttachmentsSection item={withFiles()} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Delete attachment" })[1]);
    await waitFor(() => expect(store().deleteAttachment).toHaveBeenCalledWith(expect.objectContaining({ id: "files" }), "a2"));
    const { confirmDialog } = await import("../ui_foundation/confirmDialog");
    expect(confirmDialog).toHaveBeenCalledWith(expect.objectContaining({ body: 'Are you sure you want to delete "b.txt"?' }));
  });
});

describe("ExposedPasswordCheck", () => {
  it.each([
    [1_234_567, "Exposed 1,234,567 times"],
    [1, "Exposed 1 times"],
    [0, "Not found in known breaches"],
  ])("a count of %i reads %s", async (count, text) => {
    vi.mocked(breachedPasswordCount).mockResolvedValue(count);
    render(<ExposedPasswordCheck password="password" />);
    fireEvent.click(screen.getByText("Check if password has been exposed"));
    expect(await screen.findByText(text)).toBeTruthy();
    // SHA-1 of "password", in lower case.
    expect(breachedPasswordCount).toHaveBeenCalledWith("5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8");
  });

  it("goes back to the link when the lookup fails", async () => {
    vi.mocked(breachedPasswordCount).mockRejectedValue(new Error("Could not reach Have I Been Pwned"));
    render(<ExposedPasswordCheck password="x" />);
    fireEvent.click(screen.getByText("Check if password has been exposed"));
    await waitFor(() => expect(store().toast).toHaveBeenCalledWith("Could not reach Have I Been Pwned", "error"));
    expect(screen.getByText("Check if password has been exposed")).toBeTruthy();
  });
});

describe("CollectionsDialog", () => {
  const orgItem = login("shared", {}, { organizationId: ORG_A, collectionIds: ["c-a1", "c-a2"] });

  it("keeps a read-only collection when every offered one is unticked", async () => {
    render(<CollectionsDialog item={orgItem} open onClose={() => {}} />);
    const box = screen.getByLabelText("Shared") as HTMLInputElement;
    expect(box.checked).toBe(true);
    expect(screen.queryByLabelText("Read only")).toBeNull();
    fireEvent.click(box);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(store().updateCollections).toHaveBeenCalledWith(orgItem, ["c-a2"]));
    expect(store().toast).toHaveBeenCalledWith("Item updated");
  });

  it("refuses an empty selection", () => {
    const onClose = vi.fn();
    render(<CollectionsDialog item={{ ...orgItem, collectionIds: ["c-a1"] }} open onClose={onClose} />);
    fireEvent.click(screen.getByLabelText("Shared"));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(store().toast).toHaveBeenCalledWith("Select at least one collection", "error");
    expect(store().updateCollections).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("MoveToOrganizationDialog", () => {
  const mine = login("mine", {});

  it("refuses to move into an organisation without writable collections", () => {
    resetVaultStore({
      ...FIXTURE_VAULT,
      organizations: [FIXTURE_VAULT.organizations[0]],
      collections: FIXTURE_VAULT.collections.map((c) => ({ ...c, readOnly: true })),
    });
    render(<MoveToOrganizationDialog item={mine} open onClose={() => {}} />);
    expect(screen.getByText("No collections to list.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    expect(store().toast).toHaveBeenCalledWith("Select at least one collection", "error");
    expect(store().moveToOrganization).not.toHaveBeenCalled();
  });

  it("moves with the ticked collections and clears them when the organisation changes", async () => {
    const onClose = vi.fn();
    render(<MoveToOrganizationDialog item={mine} open onClose={onClose} />);
    fireEvent.click(screen.getByLabelText("Shared"));
    fireEvent.change(screen.getByLabelText("Organization"), { target: { value: "org-b" } });
    expect((screen.getByLabelText("Team B") as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByLabelText("Team B"));
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    await waitFor(() => expect(store().moveToOrganization).toHaveBeenCalledWith(mine, "org-b", ["c-b1"]));
    expect(store().toast).toHaveBeenCalledWith("mine moved to Beta");
    expect(onClose).toHaveBeenCalled();
  });

  it("tells a user without organisations what they are for", () => {
    resetVaultStore({ ...FIXTURE_VAULT, organizations: [] });
    render(<MoveToOrganizationDialog item={mine} open onClose={() => {}} />);
    expect(screen.getByText(/You don't belong to any organizations/)).toBeTruthy();
    expect((screen.getByRole("button", { name: "Move" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("PasswordHistoryDialog", () => {
  it("shows old passwords in the clear, newest first, each with a copy button", () => {
    const entries = [
      { password: "newer-1", lastUsedDate: "2026-03-01T10:00:00Z" },
      { password: "older-2", lastUsedDate: "2026-01-01T10:00:00Z" },
    ];
    render(<PasswordHistoryDialog item={login("h", {}, { passwordHistory: entries })} open onClose={() => {}} />);
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent!.indexOf("newer-1")).toBeLessThan(dialog.textContent!.indexOf("older-2"));
    expect(within(dialog).getAllByRole("button", { name: "Copy password" })).toHaveLength(2);
    cleanup();
    render(<PasswordHistoryDialog item={login("h", {})} open onClose={() => {}} />);
    expect(screen.getByText("There are no passwords to list.")).toBeTruthy();
  });
});

describe("SshKeyViewSection", () => {
  const PRIVATE = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n-----END OPENSSH PRIVATE KEY-----\n";
  it("hides a private key the server moved into the public key, and says the key was changed", () => {
    render(<SshKeyViewSection sshKey={{ privateKey: "sunny.meadow42x", publicKey: PRIVATE, keyFingerprint: "SHA256:x" }} />);
    expect(document.body.textContent).not.toContain("BEGIN OPENSSH PRIVATE KEY");
    expect(document.body.textContent).not.toContain("SHA256:x");
    expect(screen.getByText("Public key (not verified)")).toBeTruthy();
    expect(screen.getByText("Fingerprint (not verified)")).toBeTruthy();
    expect(screen.getByText("Key changed outside this app")).toBeTruthy();
  });
});
