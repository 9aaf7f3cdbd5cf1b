import { useState } from "react";
import { pickFile, saveFileAs } from "../app_state";
import { confirmDialog, ensureReprompt, errorMessage, IconButton, LoaderIcon, Section, useAppState } from "../ui_foundation";
import type { AttachmentInfo, DecryptedCipher } from "../vault_crypto";
import { cleanAttachmentFileName } from "./attachmentFileName";
import { DownloadIcon, PaperclipIcon, PlusIcon, TrashIcon } from "./icons";

export const MAX_ATTACHMENT_BYTES = 500 * 1_048_576;

export function AttachmentsSection({ item }: { item: DecryptedCipher }) {
  const addAttachment = useAppState((state) => state.addAttachment);
  const deleteAttachment = useAppState((state) => state.deleteAttachment);
  const downloadAttachment = useAppState((state) => state.downloadAttachment);
  const storeToast = useAppState((state) => state.toast);
  const toast = (message: string, kind?: "error") => storeToast(message, kind);
  const [uploading, setUploading] = useState(false);
  const [downloadingId, setDownloadingId] = useState<string | null>(null);
  const canEdit = item.edit && !item.deletedDate;
  if (item.attachments.length === 0 && !canEdit) return null;

  const add = async () => {
    const file = await pickFile();
    if (!file) return;
    if (file.size > MAX_ATTACHMENT_BYTES) {
      toast("Maximum file size is 500 MB.", "error");
      return;
    }
    setUploading(true);
    try {
      await addAttachment(item, file);
      toast("Attachment saved");
    } catch (error) {
      toast(errorMessage(error), "error");
    } finally {
      setUploading(false);
    }
  };

  const download = async (attachment: AttachmentInfo) => {
    if (!(await ensureReprompt(item))) return;
    setDownloadingId(attachment.id);
    try {
      const file = await downloadAttachment(item, attachment.id);
      // The stored name is the owner's text: it reaches the save dialog only as a plain file name.
      if (await saveFileAs(cleanAttachmentFileName(file.name), file.data)) toast("Attachment downloaded");
    } catch (error) {
      toast(errorMessage(error), "error");
    } finally {
      setDownloadingId(null);
    }
  };

  const remove = async (attachment: AttachmentInfo) => {
    const confirmed = await confirmDialog({
      title: "Delete attachment",
      body: `Are you sure you want to delete "${attachment.fileName}"?`,
      confirmLabel: "Delete",
      danger: true,
    });
    if (!confirmed) return;
    try {
      await deleteAttachment(item, attachment.id);
      toast("Attachment deleted");
    } catch (error) {
      toast(errorMessage(error), "error");
    }
  };

  return (
    <Section
      title="Attachments"
      action={
        canEdit && (
          <button
            type="button"
            disabled={uploading}
            onClick={() => void add()}
            className="inline-flex items-center gap-1 text-sm font-semibold text-primary hover:underline disabled:opacity-50"
          >
            {uploading ? <LoaderIcon data-busy="" className="size-4" /> : <PlusIcon className="size-4" />} Add
          </button>
        )
      }
    >
      {item.attachments.length === 0 ? (
        <p className="px-4 py-3 text-sm text-muted">No attachments.</p>
      ) : (
        item.attachments.map((attachment) => (
          <div key={attachment.id} className="flex items-center gap-3 border-b border-line/60 px-4 py-2.5 last:border-b-0">
            <PaperclipIcon className="size-4 shrink-0 text-muted" aria-hidden="true" />
            <div className="flex min-w-0 flex-1 flex-col">
              <span className="truncate text-[15px]">{attachment.fileName}</span>
              <span className="text-xs text-muted">{attachment.sizeName}</span>
            </div>
            <IconButton label="Download" disabled={downloadingId === attachment.id} onClick={() => void download(attachment)}>
              {downloadingId === attachment.id ? (
                <LoaderIcon data-busy="" className="size-[18px]" />
              ) : (
                <DownloadIcon className="size-[18px]" />
              )}
            </IconButton>
            {canEdit && (
              <IconButton label="Delete attachment" className="hover:!text-danger" onClick={() => void remove(attachment)}>
                <TrashIcon className="size-[18px]" />
              </IconButton>
            )}
          </div>
        ))
      )}
    </Section>
  );
}
