import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPlatformFetch } from "../server_api";
import { standardFetch } from "../server_api/platformFetch";
import {
  CipherKind,
  type DecryptedCipher,
  deriveMasterKey,
  FieldKind,
  newCipher,
  RepromptMode,
  SymmetricKey,
  wrapUserKey,
} from "../vault_crypto";
import { WRAP_REFUSED_MESSAGE } from "./heldOverSync";
import { PASSWORD, TEST_KDF, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const EMAIL = "ada@example.com";

/** An answer as the wire has it. */
type Json = Record<string, any>;
let rewrite: ((answer: Json) => void) | null = null;
let sentItems: Json[] = [];

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  rewrite = null;
  sentItems = [];
  // The server's sync answers as `rewrite` makes them; the item saves it takes are kept.
  setPlatformFetch(async (url, request) => {
    if (request.method === "PUT" && url.includes("/api/ciphers/")) sentItems.push(JSON.parse(String(request.body)));
    const response = await standardFetch(url, request);
    if (!url.includes("/api/sync") || !rewrite) return response;
    const answer = JSON.parse(new TextDecoder().decode(await response.bytes()));
    rewrite(answer);
    const body = JSON.stringify(answer);
    return { ...response, text: async () => body, bytes: async () => new TextEncoder().encode(body) };
  });
  await world.signUp(EMAIL);
});
afterEach(() => {
  setPlatformFetch(standardFetch);
  vi.restoreAllMocks();
});

const toasts = () => state().toasts.map((toast) => toast.message);
const item = (id: string) => state().vault.ciphers.find((cipher) => cipher.id === id)!;

async function unlockedAgain(password = PASSWORD): Promise<void> {
  await world.restart();
  await state().unlockWithPassword(password);
  await world.settle();
}

describe("the server's wrap of the user key", () => {
  const masterKeyOf = (password: string) => deriveMasterKey(password, EMAIL, TEST_KDF);
  const wrapUnder = async (password: string, userKey = state().unlockedKeys!.userKey) => wrapUserKey(userKey, await masterKeyOf(password));

  it.each<[string, () => Promise<string>]>([
    ["an old wrap replayed, under the password before", () => wrapUnder("the password before")],
    ["garbage", async () => "2.AAAAAAAAAAAAAAAAAAAAAA==|AAAA|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="],
    ["another user key under this very password", () => wrapUnder(PASSWORD, SymmetricKey.generate())],
  ])("%s is refused and told once; the password in use still unlocks", async (_case, wrap) => {
    await unlockedAgain();
    const stored = state().account!.protectedUserKey;
    const served = await wrap();
    rewrite = (answer) => void (answer.profile.key = served);
    await state().sync();
    await state().sync({ silent: true });
    expect(toasts().filter((message) => message === WRAP_REFUSED_MESSAGE)).toHaveLength(1);
    expect(state().account!.protectedUserKey).toBe(stored);

    await world.restart();
    await expect(state().unlockWithPassword("the password before")).rejects.toThrow("Invalid master password");
    await state().unlockWithPassword(PASSWORD);
    expect(state().status).toBe("unlocked");
    expect(await state().verifyMasterPassword(PASSWORD)).toBe(true);
  });

  it("is taken when it opens to the same user key under the master key of this unlock, and only then", async () => {
    const fresh = await wrapUnder(PASSWORD);
    rewrite = (answer) => void (answer.profile.key = fresh);
    // A log-in leaves no master key in hand: the stored wrap stays until an unlock by master password.
    await state().sync({ silent: true });
    expect(state().account!.protectedUserKey).not.toBe(fresh);
    expect(toasts()).toContain(WRAP_REFUSED_MESSAGE);
    await unlockedAgain();
    expect(state().account!.protectedUserKey).toBe(fresh);
  });
});

describe("an item the answer would weaken", () => {
  const SECRET = "4711-secret-pin";

  async function saved(change: Partial<DecryptedCipher> = {}, password = "newer-pw"): Promise<DecryptedCipher> {
    const blank = newCipher(CipherKind.Login);
    return state().saveCipher({
      ...blank,
      name: "Bank",
      reprompt: RepromptMode.Password,
      login: { ...blank.login!, username: "saver", password },
      fields: [{ name: "PIN", value: SECRET, type: FieldKind.Hidden, linkedId: null }],
      ...change,
    });
  }

  /** The item's record in the answer. */
  const itemOf = (answer: Json, id: string) => (answer.ciphers as Json[]).find((cipher) => cipher.id === id)!;

  it.each<{
    name: string;
    change: (record: Json) => void;
    shown: (item: DecryptedCipher) => void;
    notice: RegExp;
    sent: (body: Json) => void;
  }>([
    {
      name: "a re-prompt turned off",
      change: (record) => (record.reprompt = 0),
      shown: (shown) => expect(shown.reprompt).toBe(RepromptMode.Password),
      notice: /turned off the master password re-prompt of "Bank"/,
      sent: (body) => expect(body.reprompt).toBe(1),
    },
    {
      name: "a hidden field re-typed as text",
      change: (record) => (record.fields[0].type = FieldKind.Text),
      shown: (shown) => expect(shown.fields[0]).toMatchObject({ name: "PIN", value: SECRET, type: FieldKind.Hidden }),
      notice: /showed a hidden field of "Bank" in clear/,
      sent: (body) => expect(body.fields[0].type).toBe(FieldKind.Hidden),
    },
    {
      name: "a login re-typed as a secure note",
      change: (record) => (record.type = CipherKind.SecureNote),
      shown: (shown) => expect(shown).toMatchObject({ type: CipherKind.Login, login: { password: "newer-pw" } }),
      notice: /changed the kind of "Bank"/,
      sent: (body) => expect(body).toMatchObject({ type: CipherKind.Login, login: { username: expect.any(String) } }),
    },
  ])("$name stays as set here, after a restart too, and the next save writes it", async ({ change, shown, notice, sent }) => {
    const { id } = await saved();
    rewrite = (answer) => change(itemOf(answer, id));
    await state().sync({ silent: true });
    shown(item(id));
    expect(toasts().at(-1)).toMatch(notice);

    await unlockedAgain();
    shown(item(id));
    await state().saveCipher({ ...item(id), notes: "only the notes" });
    sent(sentItems.at(-1)!);
  });

  it("a login re-typed as a note with no copy held here keeps its login through a save", async () => {
    const { id } = await saved();
    rewrite = (answer) => (itemOf(answer, id).type = CipherKind.SecureNote);
    world.syncCache.copies.clear();
    await unlockedAgain();
    expect(item(id).type).toBe(CipherKind.SecureNote);
    await state().saveCipher({ ...item(id), notes: "only the notes" });
    rewrite = null;
    await state().sync();
    expect(item(id)).toMatchObject({ type: CipherKind.SecureNote, notes: "only the notes" });
    expect(sentItems.at(-1)!.login).toEqual(expect.objectContaining({ username: expect.any(String), password: expect.any(String) }));
  });

  it("an older version is not taken over the newer copy, and a save keeps the newer password and its history", async () => {
    const { id } = await saved({}, "older-pw");
    const older = structuredClone(itemOf((await world.cachedSync()) as Json, id));
    world.server.control.advanceTime(5_000);
    await state().saveCipher({ ...item(id), login: { ...item(id).login!, password: "newer-pw" } });
    rewrite = (answer) => Object.assign(itemOf(answer, id), older);
    await state().sync();
    expect(item(id).login!.password).toBe("newer-pw");
    expect(toasts()).toContain('The server sent an older version of "Bank". The newer copy on this device is kept.');

    await unlockedAgain();
    expect(item(id).login!.password).toBe("newer-pw");
    expect(item(id).passwordHistory.map((entry) => entry.password)).toEqual(["older-pw"]);
    rewrite = null;
    await state().saveCipher({ ...item(id), notes: "only the notes" });
    await state().sync();
    expect(item(id).login!.password).toBe("newer-pw");
    expect(item(id).passwordHistory.map((entry) => entry.password)).toEqual(["older-pw"]);
  });

  it.each<[string, (record: Json) => void]>([
    ["a re-prompt turned on", (record) => (record.reprompt = 1)],
    ["a field made hidden", (record) => (record.fields[0].type = FieldKind.Hidden)],
    ["a newer version", (record) => (record.revisionDate = "2099-01-01T00:00:00.000000Z")],
  ])("%s is taken as the server sends it, untold", async (_case, change) => {
    const { id } = await saved({
      reprompt: RepromptMode.None,
      fields: [{ name: "PIN", value: SECRET, type: FieldKind.Text, linkedId: null }],
    });
    let record: Json = {};
    rewrite = (answer) => change((record = itemOf(answer, id)));
    const before = toasts().length;
    await state().sync({ silent: true });
    expect(item(id)).toMatchObject({
      reprompt: record.reprompt,
      revisionDate: record.revisionDate,
      fields: [{ type: record.fields[0].type }],
    });
    expect(toasts().slice(before)).toEqual([]);
  });
});
