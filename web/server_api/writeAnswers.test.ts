// The answers of writes other than the item and Send saves: a success status
// is believed only with the body the real server sends.
import { describe, expect, it } from "vitest";
import { apiChangePassword } from "./accountEndpoints";
import { apiImportCiphers } from "./cipherEndpoints";
import { apiCreateOrganization } from "./organizationEndpoints";
import { UnreadableAnswerError } from "./replyShape";
import { apiUploadSendFile } from "./sendEndpoints";
import { reply, useClient } from "./test/harness";

const ctx = useClient();

const PAGE = "<!doctype html><html><body>Welcome to the hotel network</body></html>";

/** Every request to a path ending in `suffix` gets status 200 with `body`; the server never sees it. */
function answer(suffix: string, body: string) {
  ctx.tokens.signIn("active", { accessToken: "x", refreshToken: "r" });
  ctx.intercept = (url) =>
    url.endsWith("/connect/token") ? reply(200, { access_token: "a" }) : new URL(url).pathname.endsWith(suffix) ? reply(200, body) : null;
}

const organization = {
  name: "Team",
  billingEmail: "a@x.com",
  collectionName: "2.c|i|m",
  key: "4.k",
  keys: { publicKey: "p", encryptedPrivateKey: "2.e|i|m" },
};
const passwordChange = { masterPasswordHash: "old", newMasterPasswordHash: "new", masterPasswordHint: null, key: "2.k|i|m" };

describe("creating an organisation", () => {
  it.each([
    ["an HTML page", PAGE],
    ["an empty body", ""],
    ["a record without an id", JSON.stringify({ name: "Team", object: "organization" })],
    ["an id that is no text", JSON.stringify({ id: 7, name: "Team" })],
    ["a list", "[]"],
  ])("answered by %s is refused as unreadable", async (_case, body) => {
    answer("/api/organizations", body);
    await expect(apiCreateOrganization(organization)).rejects.toBeInstanceOf(UnreadableAnswerError);
  });

  it("answered by the organisation gives its id", async () => {
    answer("/api/organizations", JSON.stringify({ id: "o1", name: "Team", object: "organization" }));
    expect(await apiCreateOrganization(organization)).toMatchObject({ id: "o1" });
  });
});

const emptyAnswerWrites: Array<[string, string, () => Promise<void>]> = [
  ["changing the master password", "/api/accounts/password", () => apiChangePassword(passwordChange)],
  ["importing items", "/api/ciphers/import", () => apiImportCiphers({ ciphers: [], folders: [], folderRelationships: [] })],
  ["uploading a Send's file", "/api/sends/s1/file/f1", () => apiUploadSendFile("s1", "f1", new Uint8Array([1, 2, 3]), "2.n|i|m")],
];

describe.each(emptyAnswerWrites)("%s", (_case, path, write) => {
  it.each([
    ["an empty body", ""],
    ["a JSON record", "{}"],
  ])("answered by %s is done", async (_case, body) => {
    answer(path, body);
    await expect(write()).resolves.toBeUndefined();
  });

  it.each([
    ["an HTML page", PAGE],
    ["plain text", "OK"],
    ["a JSON string", '"done"'],
  ])("answered by %s is refused as unreadable", async (_case, body) => {
    answer(path, body);
    await expect(write()).rejects.toBeInstanceOf(UnreadableAnswerError);
  });
});
