import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPlatformFetch, UNREADABLE_ANSWER_MESSAGE } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { CipherKind, type DecryptedCipher, newCipher, type SendDraft, SendKind } from "../vault_crypto";
import { useStoreWorld } from "./test/harness";
import { textSendDraft } from "./test/sendDrafts";

const world = useStoreWorld();
const state = () => world.store.getState();

function login(name: string): DecryptedCipher {
  const item = newCipher(CipherKind.Login);
  return { ...item, name, login: { ...item.login!, username: `${name}@example.com`, password: "pw" } };
}

// With a password, so that its removal changes the Send.
const textSend = (name: string): SendDraft => ({ ...textSendDraft(name), password: "secret" });

/**
 * Requests matching `method path` get `body` with status 200: either in place
 * of the server (never applied) or after it (applied, its answer lost).
 */
function replaceAnswers(method: string, path: RegExp, body: string, forward: boolean) {
  setPlatformFetch(async (url, request) => {
    if ((request.method ?? "GET") !== method || !path.test(new URL(url).pathname)) return standardFetch(url, request);
    if (forward) await standardFetch(url, request);
    return { status: 200, ok: true, text: async () => body, bytes: async () => new TextEncoder().encode(body) };
  });
}

let kept: DecryptedCipher;
let restorable: DecryptedCipher;

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await world.signUp("ada@example.com");
  kept = await state().saveCipher(login("Kept"));
  restorable = await state().saveCipher(login("Binned"));
  await state().deleteCipher(restorable.id, false);
  await state().saveFolder(null, "Work");
  await state().saveSend(textSend("Note"));
  // Both copies as the server has them, so a sync after a failure changes nothing.
  await state().sync({ silent: true });
  await world.settle();
});
afterEach(() => {
  setPlatformFetch(standardFetch);
  vi.restoreAllMocks();
});

const folderId = () => state().vault.folders[0].id;
const sendId = () => state().vault.sends[0].id;

const actions: Array<[string, string, RegExp, () => Promise<unknown>]> = [
  ["create", "POST", /^\/api\/ciphers$/, () => state().saveCipher(login("New"))],
  ["update", "PUT", /^\/api\/ciphers\/[^/]+$/, () => state().saveCipher({ ...kept, name: "Renamed" })],
  ["move to a folder", "PUT", /^\/api\/ciphers\/[^/]+$/, () => state().saveCipher({ ...kept, folderId: folderId() })],
  ["favourite", "PUT", /\/partial$/, () => state().toggleFavorite(kept)],
  ["restore", "PUT", /\/restore$/, () => state().restoreCipher(restorable.id)],
  ["folder create", "POST", /^\/api\/folders$/, () => state().saveFolder(null, "Home")],
  ["folder rename", "PUT", /^\/api\/folders\//, () => state().saveFolder(folderId(), "Play")],
  ["Send create", "POST", /^\/api\/sends$/, () => state().saveSend(textSend("Other"))],
  ["Send edit", "PUT", /^\/api\/sends\/[^/]+$/, () => state().saveSend({ ...textSend("Edited"), id: sendId() } as SendDraft)],
  ["Send password removal", "PUT", /remove-password$/, () => state().removeSendPassword(sendId())],
];
const bodies: Array<[string, string]> = [
  ["an HTML page", "<html><body>Proxy</body></html>"],
  ["an empty body", ""],
  ["another shape", JSON.stringify({ id: 5, object: "error" })],
  ["a list", "[]"],
];

describe("a 2xx answer that is not the record", () => {
  it.each(actions.flatMap(([name, method, path, run]) => bodies.map(([body, text]) => [name, body, method, path, run, text] as const)))(
    "%s answered by %s fails and changes neither copy",
    async (_name, _body, method, path, run, text) => {
      const before = { cached: await world.cachedSync(), vault: state().vault };
      replaceAnswers(method, path, text, false);
      await expect(run()).rejects.toThrow(UNREADABLE_ANSWER_MESSAGE);
      await world.settle();
      expect(await world.cachedSync()).toEqual(before.cached);
      expect(state().vault).toEqual(before.vault);
    },
  );

  it("a create the server applied but answered with nothing shows up by a sync, never as a blank item", async () => {
    replaceAnswers("POST", /^\/api\/ciphers$/, "", true);
    await expect(state().saveCipher(login("Applied"))).rejects.toThrow(UNREADABLE_ANSWER_MESSAGE);
    await vi.waitFor(() => expect(state().vault.ciphers.map((item) => item.name)).toContain("Applied"));
    await world.settle();
    expect(
      state()
        .vault.ciphers.map((item) => item.name)
        .sort(),
    ).toEqual(["Applied", "Binned", "Kept"]);
    expect(state().vault.ciphers.every((item) => item.name !== "" && !item.decryptionFailed)).toBe(true);
  });
});

describe("a file Send whose answers are not the records", () => {
  const fileSend: SendDraft = { ...textSend("File"), type: SendKind.File, fileName: "a.txt" };
  const file = { name: "a.txt", arrayBuffer: async () => new TextEncoder().encode("file body").buffer as ArrayBuffer };
  const table: Array<[string, RegExp, Array<[string, string]>]> = [
    ["announced", /^\/api\/sends\/file\/v2$/, bodies],
    [
      "uploaded",
      /^\/api\/sends\/[^/]+\/file\/[^/]+$/,
      [
        ["an HTML page", "<html><body>Proxy</body></html>"],
        ["plain text", "OK"],
        ["a JSON string", '"uploaded"'],
      ],
    ],
  ];

  it.each(table.flatMap(([kind, path, answers]) => answers.map(([body, text]) => [kind, body, path, text] as const)))(
    "%s and answered by %s fails, changes neither copy and leaves no Send on the server",
    async (_case, _body, path, text) => {
      const before = { cached: await world.cachedSync(), vault: state().vault };
      replaceAnswers("POST", path, text, false);
      await expect(state().saveSend(fileSend, file)).rejects.toThrow(UNREADABLE_ANSWER_MESSAGE);
      await world.settle();
      expect(await world.cachedSync()).toEqual(before.cached);
      expect(state().vault).toEqual(before.vault);
      setPlatformFetch(standardFetch);
      await state().sync({ silent: true });
      expect(state().vault.sends.map((send) => send.name)).toEqual(["Note"]);
    },
  );

  it("an upload answered with an empty body, as the server answers it, makes the Send with its file", async () => {
    const send = await state().saveSend(fileSend, file);
    expect(send.file).toMatchObject({ fileName: "a.txt" });
    expect(
      state()
        .vault.sends.map((entry) => entry.name)
        .sort(),
    ).toEqual(["File", "Note"]);
  });
});

describe("the server's revision date after a change", () => {
  it.each([
    ["restore", () => state().restoreCipher(restorable.id), () => restorable],
    ["favourite", () => state().toggleFavorite(kept), () => kept],
  ])("after %s the next edit is accepted", async (_name, change, item) => {
    world.server.control.advanceTime(60_000);
    await change();
    world.server.control.advanceTime(60_000);
    const current = state().vault.ciphers.find((entry) => entry.id === item().id)!;
    const edited = await state().saveCipher({ ...current, name: "Edited after" });
    expect(edited.name).toBe("Edited after");
    const sync = (await world.cachedSync())!;
    const cached = sync.ciphers.find((entry) => entry.id === item().id)!;
    expect(cached.revisionDate).toBe(sync.ciphers.find((entry) => entry.id === edited.id)!.revisionDate);
  });
});
