// Every endpoint the API client's modules export, taken from the modules
// themselves (those the face hands out and those only the client calls) so a
// new one is checked the day it is added: a success status with a web page or
// a cut-off body, and an error status, must each fail with a clear error.
import { describe, expect, it } from "vitest";
import { UnreadableAnswerError } from "./replyShape";
import { fakeJwt, reply, T0, useClient } from "./test/harness";

const ctx = useClient();

/** What is exported under an endpoint's name but is no endpoint of its own. */
const NOT_ENDPOINTS = new Set([
  "apiBaseUrl", // the server address
  "apiRequest", // the road every endpoint takes
  "apiRequestBody", // the road of the sync's bytes, which their reader checks
  "apiSyncAnswer", // the sync's answer for its reader, which checks it as it comes
  "apiSyncBody", // bytes for the sync's reader, which checks them (readSyncBody)
]);

const modules = import.meta.glob<Record<string, unknown>>(["./*.ts", "!./*.test.ts"], { eager: true });
const api: Record<string, unknown> = Object.assign({}, ...Object.values(modules));

const endpoints = Object.entries(api).filter(
  (entry): entry is [string, (...args: unknown[]) => Promise<unknown>] =>
    typeof entry[1] === "function" && /^(api|request)[A-Z]|^refreshAccessToken$/.test(entry[0]) && !NOT_ENDPOINTS.has(entry[0]),
);

const file = () => new Uint8Array([1, 2, 3]);
/** Arguments the endpoints' types want; any other endpoint gets ids. */
const ARGUMENTS: Record<string, () => unknown[]> = {
  apiCreateAttachment: () => ["c1", { key: "2.k|i|m", fileName: "2.n|i|m", fileSize: 3 }],
  apiUploadAttachment: () => ["c1", "a1", file(), "2.n|i|m"],
  apiUploadSendFile: () => ["s1", "f1", file(), "2.n|i|m"],
  apiCreateFileSend: () => [{}, 3],
  apiUpdateCipherPartial: () => ["c1", null, true],
  apiSetCipherCollections: () => ["c1", []],
  apiInviteMembers: () => ["o1", ["a@x.com"], 2, []],
  apiImportCiphers: () => [{ ciphers: [], folders: [], folderRelationships: [] }],
  apiChangePassword: () => [{ masterPasswordHash: "h", newMasterPasswordHash: "n", masterPasswordHint: null, key: "2.k|i|m" }],
  apiUpdateProfile: () => ["Tess", null],
};

const FAULTS: Array<[string, () => ReturnType<typeof reply>, (error: unknown) => void]> = [
  [
    "a web page with 200",
    () => reply(200, "<!doctype html><html><body>Sign in to the network</body></html>"),
    (error) => expect(error).toBeInstanceOf(UnreadableAnswerError),
  ],
  [
    "a cut-off JSON body with 200",
    () => reply(200, '{"object":"cipher","id":"0000'),
    (error) => expect(error).toBeInstanceOf(UnreadableAnswerError),
  ],
  [
    "a 500",
    () => reply(500, { error: { code: 500, reason: "Internal Server Error", description: "boom" } }),
    (error) => expect(error).toMatchObject({ name: "ApiError", status: 500, message: expect.stringMatching(/\S/) }),
  ],
];

/** A read a write makes first (a collection's details) is answered as the server would; only the write is hit. */
const DETAILS = { id: "r1", externalId: null, groups: [], users: [] };

async function outcome(run: () => Promise<unknown>): Promise<unknown> {
  return run().then(
    (value) => ({ resolved: value }),
    (error: unknown) => error,
  );
}

describe.each(endpoints)("%s", (name, endpoint) => {
  const run = () => endpoint(...(ARGUMENTS[name]?.() ?? ["x1", "x2", "x3"]));

  it.each(FAULTS)("answered by %s fails with a clear error", async (_fault, answer, check) => {
    // A token far from expiry: no refresh goes out but the one asked for.
    ctx.tokens.signIn("active", { accessToken: fakeJwt({ sub: "u1", exp: T0 / 1000 + 3600 }), refreshToken: "r1" });
    let hit = (method: string) => method !== "GET";
    ctx.intercept = (_url, request) => (hit(request.method ?? "GET") ? answer() : reply(200, DETAILS));
    let result = await outcome(run);
    if (!ctx.sent.some((request) => request.method !== "GET")) {
      // A read: its own answer is the one hit.
      hit = () => true;
      ctx.sent = [];
      result = await outcome(run);
    }
    expect(ctx.sent.length).toBeGreaterThan(0);
    check(result);
  });
});

it("finds the endpoints in the module", () => {
  const names = endpoints.map(([name]) => name);
  expect(names).toEqual(expect.arrayContaining(["apiTrashCipher", "apiDeleteFolder", "requestPasswordToken", "refreshAccessToken"]));
  expect(names.length).toBeGreaterThan(40);
});
