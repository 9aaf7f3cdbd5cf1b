import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { jsonRewrite } from "../../test_server/src/hostile";
import { CipherKind, type DecryptedCipher, FieldKind, newCipher, RepromptMode } from "../vault_crypto";
import { PASSWORD, useStoreWorld } from "./test/harness";

const world = useStoreWorld();
const state = () => world.store.getState();
const SECRET = "4711-secret-pin";

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await world.signUp("ada@example.com");
});
afterEach(() => vi.restoreAllMocks());

const item = (id: string) => state().vault.ciphers.find((cipher) => cipher.id === id)!;
const toasts = () => state().toasts.map((toast) => toast.message);

function bank(): DecryptedCipher {
  const blank = newCipher(CipherKind.Login);
  return {
    ...blank,
    name: "Bank",
    reprompt: RepromptMode.Password,
    login: { ...blank.login!, username: "saver", password: "pw" },
    fields: [{ name: "PIN", value: SECRET, type: FieldKind.Hidden, linkedId: null }],
  };
}

// The answer to a write is the server's word on the item, as a sync's is.
const table: Array<[string, "POST" | "PUT", string, (first: DecryptedCipher) => Promise<unknown>]> = [
  ["a new item", "POST", "/api/ciphers", () => state().saveCipher(bank())],
  ["an edit", "PUT", "/api/ciphers/*", (first) => state().saveCipher({ ...first, notes: "only the notes" })],
  ["a favourite marked", "PUT", "/api/ciphers/*/partial", (first) => state().toggleFavorite(first)],
  [
    "a restore from the trash",
    "PUT",
    "/api/ciphers/*/restore",
    async (first) => {
      await state().deleteCipher(first.id, false);
      await state().restoreCipher(first.id);
    },
  ],
];
const weakenings: Array<[string, (record: any) => void, RegExp]> = [
  ["its re-prompt turned off", (record) => void (record.reprompt = 0), /turned off the master password re-prompt of "Bank"/],
  ["its hidden field as text", (record) => void (record.fields[0].type = FieldKind.Text), /showed a hidden field of "Bank"/],
];

describe("a write answered with weaker protections than the item has here", () => {
  it.each(
    table.flatMap(([name, ...save]) => weakenings.map(([answered, ...weakening]) => [name, answered, ...save, ...weakening] as const)),
  )(
    "%s, answered with %s, keeps them, after a restart too, and says so",
    async (_case, _weakening, method, path, write, change, notice) => {
      const first = await state().saveCipher(bank());
      const id = method === "POST" ? null : first.id;
      world.server.control.addRewrite({ method, path, rewrite: jsonRewrite(change) });
      await write(first);
      const shown = () => (id ? item(id) : state().vault.ciphers.find((cipher) => cipher.id !== first.id)!);
      const kept = () =>
        expect(shown()).toMatchObject({ reprompt: RepromptMode.Password, fields: [{ value: SECRET, type: FieldKind.Hidden }] });
      kept();
      expect(toasts().at(-1)).toMatch(notice);
      // The server goes on serving it so: only the copy kept here holds them.
      const shownId = shown().id;
      world.server.control.addRewrite({
        method: "GET",
        path: "/api/sync",
        rewrite: jsonRewrite((body) => change(body.ciphers.find((record: { id: string }) => record.id === shownId))),
      });
      await world.restart();
      await state().unlockWithPassword(PASSWORD);
      await world.settle();
      kept();
    },
  );
});
