import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPlatformFetch, UNREADABLE_ANSWER_MESSAGE } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import { CipherKind, type DecryptedCipher, newCipher } from "../vault_crypto";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const names = () => state().vault.ciphers.map((item) => item.name);

function login(name: string): DecryptedCipher {
  const item = newCipher(CipherKind.Login);
  return { ...item, name, login: { ...item.login!, username: `${name}@example.com`, password: "pw" } };
}

/** The server's sync answers with `body` (text as it comes off the wire); every other request is real. */
function answerSyncWith(body: string) {
  setPlatformFetch(async (url, request) => {
    if (!url.includes("/api/sync")) return standardFetch(url, request);
    return { status: 200, ok: true, text: async () => body, bytes: async () => new TextEncoder().encode(body) };
  });
}

/** The real answer, changed: a copy of what the server sent for the vault below. */
let realAnswer: Record<string, unknown>;
const changed = (change: (answer: Record<string, unknown>) => void) => {
  const copy = structuredClone(realAnswer);
  change(copy);
  return JSON.stringify(copy);
};

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await world.signUp("ada@example.com");
  await state().saveCipher(login("Alpha"));
  await state().saveCipher(login("Beta"));
  await state().saveFolder(null, "Work");
  realAnswer = (await world.cachedSync()) as Record<string, unknown>;
});
afterEach(() => {
  setPlatformFetch(standardFetch);
  vi.restoreAllMocks();
});

describe("a sync answer that is not a vault", () => {
  const broken: Array<[string, () => string]> = [
    ["an HTML page", () => "<!DOCTYPE html><html><body>Sign in to the network</body></html>"],
    ["an empty body", () => ""],
    ["JSON null", () => "null"],
    ["a JSON list", () => "[]"],
    ...(["profile", "ciphers", "folders", "collections", "sends"] as const).flatMap((member): Array<[string, () => string]> => [
      [`no ${member}`, () => changed((answer) => delete answer[member])],
      [`${member} as a number`, () => changed((answer) => (answer[member] = 7))],
      [`${member} as null`, () => changed((answer) => (answer[member] = null))],
    ]),
    ["ciphers as an object", () => changed((answer) => (answer.ciphers = { 0: (answer.ciphers as unknown[])[0] }))],
    ["a profile without its e-mail", () => changed((answer) => delete (answer.profile as Record<string, unknown>).email)],
  ];

  it.each(broken)("%s leaves the cached copy, the vault and a later unlock as they were", async (_case, body) => {
    const before = await world.cachedSync();
    answerSyncWith(body());
    await expect(state().sync()).rejects.toThrow(UNREADABLE_ANSWER_MESSAGE);
    expect(state().toasts.at(-1)).toMatchObject({ message: UNREADABLE_ANSWER_MESSAGE, kind: "error" });
    expect(await world.cachedSync()).toEqual(before);
    expect(names()).toEqual(["Alpha", "Beta"]);

    await world.restart();
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    expect(names()).toEqual(["Alpha", "Beta"]);
    expect(state().vault.folders.map((folder) => folder.name)).toEqual(["Work"]);
  });
});

describe("a sync answer that names a member twice", () => {
  it.each<[string, () => string, string]>([
    ["its items, the second time escaped", () => `${changed(() => {}).slice(0, -1)},"\\u0063iphers":[]}`, "ciphers"],
    ["the e-mail of its profile", () => changed(() => {}).replace(/"email":/, '"email":"eve@example.com","email":'), "email"],
  ])("%s is refused with the reason, and the cached copy stays", async (_case, body, member) => {
    const before = await world.cachedSync();
    answerSyncWith(body());
    const message = `${UNREADABLE_ANSWER_MESSAGE}: it names "${member}" more than once`;
    await expect(state().sync()).rejects.toThrow(message);
    expect(state().toasts.at(-1)).toMatchObject({ message, kind: "error" });
    expect(await world.cachedSync()).toEqual(before);
    expect(names()).toEqual(["Alpha", "Beta"]);
  });
});

describe("single bad records", () => {
  const records: Array<[string, (answer: Record<string, unknown>) => void]> = [
    ...(["ciphers", "folders", "collections", "sends"] as const).map((list): [string, (answer: Record<string, unknown>) => void] => [
      `a null entry in ${list}`,
      (answer) => (answer[list] as unknown[]).push(null),
    ]),
    ["a cipher with a numeric id", (answer) => (answer.ciphers as unknown[]).push({ id: 5, type: 1 })],
    ["a cipher whose type is text", (answer) => (answer.ciphers as unknown[]).push({ id: "c-x", type: "login", name: "2.a|b|c" })],
    ["a cipher whose login is a string", (answer) => (answer.ciphers as unknown[]).push({ id: "c-y", type: 1, login: "x" })],
    ["a folder whose name is a number", (answer) => (answer.folders as unknown[]).push({ id: "f-x", name: 12 })],
    ["a send without its type", (answer) => (answer.sends as unknown[]).push({ id: "s-x", accessId: "a" })],
    ["a null membership", (answer) => ((answer.profile as Record<string, unknown>).organizations = [null])],
    ["a cipher list entry that is a string", (answer) => (answer.ciphers as unknown[]).push("<html>")],
  ];

  it.each(records)("%s is left out: the sync succeeds and a later unlock from the cache works", async (_case, change) => {
    answerSyncWith(changed(change));
    await state().sync();
    expect(names()).toEqual(["Alpha", "Beta"]);
    expect(state().toasts.at(-1)).toMatchObject({ message: "Vault synced" });

    setPlatformFetch(standardFetch);
    state().lock();
    await state().unlockWithPassword(PASSWORD);
    expect(names()).toEqual(["Alpha", "Beta"]);
    expect(state().vault.folders.map((folder) => folder.name)).toEqual(["Work"]);
  });

  it("a cached copy an older version stored from a web page opens as none until the next sync", async () => {
    const userId = state().account!.userId;
    await world.settle();
    world.syncCache.copies.set(userId, { ...world.syncCache.copies.get(userId)!, body: new TextEncoder().encode("<html></html>") });
    state().lock();
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    expect(state().status).toBe("unlocked");
    expect(names()).toEqual(["Alpha", "Beta"]);
  });
});

describe("a failed sync", () => {
  const failingSyncs = () => world.server.control.addFault({ method: "GET", path: "/api/sync", answer: "status", status: 503, count: 9 });
  const errorToasts = () =>
    state()
      .toasts.filter((toast) => toast.kind === "error")
      .map((toast) => toast.message);
  const syncs: Array<[string, () => Promise<unknown>]> = [
    [
      "asked for",
      () =>
        state()
          .sync()
          .catch(() => {}),
    ],
    ["after a change", () => state().updateProfile("Ada")],
    [
      "after an import",
      () =>
        state().importItems(
          {
            format: "genericcsv",
            file: null,
            pasted: "name,url,username,password\nMail,https://mail.example,me,pw",
            password: "",
            folderId: null,
          },
          async () => true,
        ),
    ],
  ];

  it.each(syncs)("%s is toasted while no screen shows the failure", async (_case, run) => {
    failingSyncs();
    await run();
    await world.settle();
    expect(state().syncFailure).toBeTruthy();
    expect(errorToasts()).toEqual([state().syncFailure]);
  });

  it("after an unlock is not toasted: the store holds it for the vault list, over the stored copy", async () => {
    state().lock();
    failingSyncs();
    await state().unlockWithPassword(PASSWORD);
    await world.settle();
    expect(state().status).toBe("unlocked");
    expect(state().syncFailure).toBeTruthy();
    expect(errorToasts()).toEqual([]);
  });

  it.each(syncs)("%s is said once, by the screen that shows the failure", async (_case, run) => {
    const done = state().showSyncFailureHere();
    failingSyncs();
    await run();
    await world.settle();
    expect(state().syncFailure).toBeTruthy();
    expect(errorToasts()).toEqual([]);
    // Once that screen has gone, the next failure is toasted again.
    done();
    done();
    expect(state().syncFailureShown).toBe(0);
    await state()
      .sync()
      .catch(() => {});
    expect(errorToasts()).toEqual([state().syncFailure]);
  });
});
