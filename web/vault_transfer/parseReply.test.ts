import { describe, expect, it } from "vitest";
import { SymmetricKey } from "../vault_crypto";
import { exportPasswordProtectedJson } from "./exportDocuments";
import { parseImportFile } from "./parseImportFile";
import { parseReply } from "./parseReply";

const userKey = SymmetricKey.generate();

describe("parseReply", () => {
  it("carries the items in chunks of JSON that give back what the reader gave", async () => {
    const rows = Array.from({ length: 2_500 }, (_, index) => `Work ${index % 3},login,Item ${index},"notes\n${index}"`);
    const text = ["folder,type,name,notes", ...rows].join("\n");
    const reply = await parseReply("bitwardencsv", text, { userKey });
    if (!reply.ok) throw new Error(reply.message);
    expect(reply.chunks).toHaveLength(3);
    const direct = await parseImportFile("bitwardencsv", text, { userKey });
    expect(reply.chunks.flatMap((chunk) => JSON.parse(chunk))).toEqual(direct.ciphers);
    expect(reply.folders).toEqual(direct.folders);
    expect(reply.folderRelationships).toEqual(direct.folderRelationships);
  });

  it.each([
    ["a file that wants its password", "protected", true, "This file is password protected. Please enter the file password."],
    ["a file that is no JSON", "{", false, "JSON"],
  ])(
    "tells %s apart",
    async (_case, kind, passwordRequired, message) => {
      const text = kind === "protected" ? await exportPasswordProtectedJson('{"encrypted":false,"items":[]}', "pw") : kind;
      const reply = await parseReply("bitwardenjson", text, { userKey });
      expect(reply.ok).toBe(false);
      if (reply.ok) return;
      expect(reply.passwordRequired).toBe(passwordRequired);
      expect(reply.message).toContain(message);
    },
    30_000,
  );
});
