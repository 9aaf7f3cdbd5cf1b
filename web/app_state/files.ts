// Saving a file through the host's save dialog (a page download only where
// the page runs without that dialog) and picking a file with the page's own
// file chooser.
import { hasHost, hostBinding, hostCall } from "../host_bindings";

const DOWNLOAD_URL_LIFETIME_MS = 5_000;

/** True when written or handed to a download, false when the user cancelled. */
export async function saveFileAs(fileName: string, bytes: Uint8Array, mimeType = "application/octet-stream"): Promise<boolean> {
  let path: string | null;
  try {
    if (!hasHost()) throw new Error("No host save dialog");
    path = await hostCall(async () => (await hostBinding("dialog")).save({ defaultPath: fileName }));
  } catch (error) {
    console.warn("Native save failed, falling back to browser download", error);
    downloadInPage(fileName, bytes, mimeType);
    return true;
  }
  if (path === null || path === undefined) return false;
  // The user chose this path: a failed write is reported, never replaced by a download elsewhere.
  const chosen = path;
  await hostCall(async () => (await hostBinding("fs")).writeFile(chosen, bytes));
  return true;
}

function downloadInPage(fileName: string, bytes: Uint8Array, mimeType: string): void {
  const blob = new Blob([bytes as BlobPart], { type: mimeType });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

/** The chosen file, or null when the user cancelled or chose nothing. */
export function pickFile(accept?: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    if (accept) input.accept = accept;
    input.style.display = "none";
    const finish = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => finish(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => finish(null), { once: true });
    document.body.appendChild(input);
    input.click();
  });
}

export const NO_SAVE_DIALOG_MESSAGE = "The save dialog could not be shown, so nothing was written.";

/**
 * Saves only through the host's save dialog and file write (mode 0600): for
 * files that must never end up in a page download, whose folder and mode the
 * user does not choose. True when written, false when the user cancelled.
 */
export async function saveFileThroughHost(fileName: string, bytes: Uint8Array): Promise<boolean> {
  let path: string | null;
  try {
    if (!hasHost()) throw new Error("No host save dialog");
    path = await hostCall(async () => (await hostBinding("dialog")).save({ defaultPath: fileName }));
  } catch (error) {
    throw new Error(NO_SAVE_DIALOG_MESSAGE, { cause: error });
  }
  if (path === null || path === undefined) return false;
  const chosen = path;
  await hostCall(async () => (await hostBinding("fs")).writeFile(chosen, bytes));
  return true;
}
