const FALLBACK_NAME = "attachment";

// The name comes from the item's owner, encrypted or not: it reaches the save
// dialog only as a plain file name, never as a path or a hidden file.
export function cleanAttachmentFileName(name: string): string {
  const base = name.split(/[/\\]/).pop() ?? "";
  // eslint-disable-next-line no-control-regex
  const visible = base.replace(/[\u0000-\u001f\u007f-\u009f]/g, "");
  const clean = visible.trim().replace(/^\.+/, "").trim();
  return clean || FALLBACK_NAME;
}
