import { describe, expect, it } from "vitest";
import { cleanAttachmentFileName } from "./attachmentFileName";

describe("cleanAttachmentFileName", () => {
  it.each([
    ["report.pdf", "report.pdf"],
    ["../../.bashrc", "bashrc"],
    ["C:\\Users\\x\\evil.exe", "evil.exe"],
    ["/etc/passwd", "passwd"],
    ["a\u0000b\nc\u007f.txt", "abc.txt"],
    ["...hidden", "hidden"],
    ["  spaced name.txt  ", "spaced name.txt"],
    ["..", "attachment"],
    ["dir/", "attachment"],
    ["", "attachment"],
    ["résumé 2026.docx", "résumé 2026.docx"],
  ])("%j -> %j", (name, clean) => {
    expect(cleanAttachmentFileName(name)).toBe(clean);
  });
});
