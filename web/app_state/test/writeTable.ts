// Every store action that writes to the server, run against the test server
// with its write faulted: a web page with 200 in front of the handler, and a
// web page or a broken connection after the handler applied it. The first is
// a failure that changes nothing; after the others the store, once its own
// sync is done, shows what the server holds, read back by a login of its own.
import { describe, expect, it, vi } from "vitest";
import { MemberRole, type SyncData } from "../../server_api";
import { CipherKind, type DecryptedCipher, type DecryptedVault, newCipher, type SendDraft, SendKind } from "../../vault_crypto";
import { PASSWORD_CHANGE_UNCONFIRMED_MESSAGE, registerAccount } from "../../account_flows";
import { DELETION_UNCONFIRMED_MESSAGE } from "../accountSecuritySlice";
import type { AppState } from "../types";
import { PASSWORD, type ServerFault, type StoreWorld, TEST_KDF, useStoreWorld } from "./harness";
import { textSendDraft } from "./sendDrafts";

/** What a row's write needs besides the account with its item, trashed item, folder and Send. */
type Need = "organization" | "organizationItem" | "member" | "coOwner" | "attachment";

export interface WriteRow {
  /** The store action, by its name in the store. */
  action: keyof AppState;
  label: string;
  needs?: Need[];
  /** The write the fault hits; `passing` lets an earlier request the same pattern matches through. */
  write: { method: string; path: string; passing?: { method: string; path: string } };
  run(scene: Scene): Promise<unknown>;
  /** What else of the server the write changes, beyond the account's own sync (members, other accounts). */
  probe?(scene: Scene): Promise<unknown>;
  /** For a write that ends the session when the server applied it: what must hold then, in place of the sync's. */
  whenApplied?(scene: Scene): Promise<void>;
  /** What the failure says, under each fault, where a row's write is one the user must hear may have been made. */
  told?: string;
  /** A write of a record and its file: nothing of it may stay on the server whatever went wrong. */
  leavesNothing?: boolean;
}

export interface Scene {
  world: StoreWorld;
  item: DecryptedCipher;
  binned: DecryptedCipher;
  folderId: string;
  sendId: string;
  org: string;
  state(): AppState;
  /** The item as the vault holds it now. */
  current(id: string): DecryptedCipher;
  collection(name: string): string;
  memberId(email: string): Promise<string>;
}

const ADA = "ada@example.com";
const BOB = "bob@example.com";
const NEW_PASSWORD = "another horse battery staple";
const file = { name: "notes.txt", arrayBuffer: async () => new TextEncoder().encode("attached text").buffer as ArrayBuffer };
const fileSend: SendDraft = { ...textSendDraft("Report"), type: SendKind.File, text: "", fileName: "notes.txt" };
const login = (name: string): DecryptedCipher => {
  const draft = newCipher(CipherKind.Login);
  return { ...draft, name, login: { ...draft.login!, username: name.toLowerCase() } };
};
const loggedOut = async (scene: Scene, password: string | null) => {
  expect(scene.state().status).toBe("loggedOut");
  if (password) await scene.world.login(ADA, password);
  else await expect(scene.world.login(ADA)).rejects.toThrow();
};

export const VAULT_WRITES: WriteRow[] = [
  {
    action: "saveCipher",
    label: "a new item",
    write: { method: "POST", path: "/api/ciphers" },
    run: (s) => s.state().saveCipher(login("New")),
  },
  {
    action: "saveCipher",
    label: "a new organisation item",
    needs: ["organization"],
    write: { method: "POST", path: "/api/ciphers/create" },
    run: (s) => s.state().saveCipher({ ...login("Shared"), organizationId: s.org }, [s.collection("First")]),
  },
  {
    action: "saveCipher",
    label: "an edit",
    write: { method: "PUT", path: "/api/ciphers/*" },
    run: (s) => s.state().saveCipher({ ...s.current(s.item.id), name: "Renamed", folderId: s.folderId }),
  },
  {
    action: "moveToOrganization",
    label: "a move into an organisation",
    needs: ["organization"],
    write: { method: "PUT", path: "/api/ciphers/*/share" },
    run: (s) => s.state().moveToOrganization(s.current(s.item.id), s.org, [s.collection("First")]),
  },
  {
    action: "updateCollections",
    label: "the item's collections",
    needs: ["organizationItem"],
    write: { method: "PUT", path: "/api/ciphers/*/collections" },
    run: (s) => s.state().updateCollections(s.current(s.item.id), [s.collection("Second")]),
  },
  {
    action: "deleteCipher",
    label: "a move to the trash",
    write: { method: "PUT", path: "/api/ciphers/*/delete" },
    run: (s) => s.state().deleteCipher(s.item.id, false),
  },
  {
    action: "deleteCipher",
    label: "a deletion for good",
    write: { method: "DELETE", path: "/api/ciphers/*" },
    run: (s) => s.state().deleteCipher(s.binned.id, true),
  },
  {
    action: "restoreCipher",
    label: "a restore",
    write: { method: "PUT", path: "/api/ciphers/*/restore" },
    run: (s) => s.state().restoreCipher(s.binned.id),
  },
  {
    action: "toggleFavorite",
    label: "a favourite",
    write: { method: "PUT", path: "/api/ciphers/*/partial" },
    run: (s) => s.state().toggleFavorite(s.current(s.item.id)),
  },
  {
    action: "addAttachment",
    label: "an attachment's announcement",
    write: { method: "POST", path: "/api/ciphers/*/attachment/v2" },
    run: (s) => s.state().addAttachment(s.current(s.item.id), file),
    leavesNothing: true,
  },
  {
    action: "addAttachment",
    label: "an attachment's file",
    write: { method: "POST", path: "/api/ciphers/*/attachment/*", passing: { method: "POST", path: "/api/ciphers/*/attachment/v2" } },
    run: (s) => s.state().addAttachment(s.current(s.item.id), file),
    leavesNothing: true,
  },
  {
    action: "deleteAttachment",
    label: "an attachment's removal",
    needs: ["attachment"],
    write: { method: "DELETE", path: "/api/ciphers/*/attachment/*" },
    run: (s) => s.state().deleteAttachment(s.current(s.item.id), s.current(s.item.id).attachments[0].id),
  },
  {
    action: "saveFolder",
    label: "a new folder",
    write: { method: "POST", path: "/api/folders" },
    run: (s) => s.state().saveFolder(null, "Home"),
  },
  {
    action: "saveFolder",
    label: "a folder's new name",
    write: { method: "PUT", path: "/api/folders/*" },
    run: (s) => s.state().saveFolder(s.folderId, "Play"),
  },
  {
    action: "deleteFolder",
    label: "a folder's deletion",
    write: { method: "DELETE", path: "/api/folders/*" },
    run: (s) => s.state().deleteFolder(s.folderId),
  },
  {
    action: "saveSend",
    label: "a new text Send",
    write: { method: "POST", path: "/api/sends" },
    run: (s) => s.state().saveSend(textSendDraft("Other")),
  },
  {
    action: "saveSend",
    label: "a file Send's announcement",
    write: { method: "POST", path: "/api/sends/file/v2" },
    run: (s) => s.state().saveSend(fileSend, file),
    leavesNothing: true,
  },
  {
    action: "saveSend",
    label: "a file Send's file",
    write: { method: "POST", path: "/api/sends/*/file/*" },
    run: (s) => s.state().saveSend(fileSend, file),
    leavesNothing: true,
  },
  {
    action: "saveSend",
    label: "a Send's edit",
    write: { method: "PUT", path: "/api/sends/*" },
    run: (s) => s.state().saveSend({ ...textSendDraft("Edited"), id: s.sendId } as SendDraft),
  },
  {
    action: "removeSendPassword",
    label: "a Send's password removal",
    write: { method: "PUT", path: "/api/sends/*/remove-password" },
    run: (s) => s.state().removeSendPassword(s.sendId),
  },
  {
    action: "deleteSend",
    label: "a Send's deletion",
    write: { method: "DELETE", path: "/api/sends/*" },
    run: (s) => s.state().deleteSend(s.sendId),
  },
];

const members = async (s: Scene) => (await s.state().organizationLists(s.org)).members.map((m) => [m.email, m.type, m.status]).sort();

export const ACCOUNT_WRITES: WriteRow[] = [
  {
    action: "createOrganization",
    label: "a new organisation",
    write: { method: "POST", path: "/api/organizations" },
    run: (s) => s.state().createOrganization({ name: "Beta", billingEmail: ADA, collectionName: "Main" }),
  },
  {
    action: "leaveOrganization",
    label: "leaving an organisation",
    needs: ["coOwner"],
    write: { method: "POST", path: "/api/organizations/*/leave" },
    run: (s) => s.state().leaveOrganization(s.org),
  },
  {
    action: "deleteOrganization",
    label: "an organisation's deletion",
    needs: ["organizationItem"],
    write: { method: "DELETE", path: "/api/organizations/*" },
    run: (s) => s.state().deleteOrganization(s.org, PASSWORD),
  },
  {
    action: "inviteMembers",
    label: "an invitation",
    needs: ["organization"],
    write: { method: "POST", path: "/api/organizations/*/users/invite" },
    run: (s) => s.state().inviteMembers(s.org, [BOB], MemberRole.User, []),
    probe: members,
  },
  {
    action: "confirmMember",
    label: "a member's confirmation",
    needs: ["member"],
    write: { method: "POST", path: "/api/organizations/*/users/*/confirm" },
    run: async (s) => {
      const member = (await s.state().organizationLists(s.org)).members.find((m) => m.email === BOB)!;
      return s.state().confirmMember(s.org, member, async () => true);
    },
    probe: members,
  },
  {
    action: "removeMember",
    label: "a member's removal",
    needs: ["member"],
    write: { method: "DELETE", path: "/api/organizations/*/users/*" },
    run: async (s) => s.state().removeMember(s.org, await s.memberId(BOB)),
    probe: members,
  },
  {
    action: "saveCollection",
    label: "a new collection",
    needs: ["organization"],
    write: { method: "POST", path: "/api/organizations/*/collections" },
    run: (s) => s.state().saveCollection(s.org, null, "Second"),
  },
  {
    action: "saveCollection",
    label: "a collection's new name",
    needs: ["organization"],
    write: { method: "PUT", path: "/api/organizations/*/collections/*" },
    run: (s) => s.state().saveCollection(s.org, s.collection("First"), "Renamed"),
  },
  {
    action: "deleteCollection",
    label: "a collection's deletion",
    needs: ["organizationItem"],
    write: { method: "DELETE", path: "/api/organizations/*/collections/*" },
    run: (s) => s.state().deleteCollection(s.org, s.collection("Second")),
  },
  {
    action: "updateProfile",
    label: "the profile's name",
    write: { method: "PUT", path: "/api/accounts/profile" },
    run: (s) => s.state().updateProfile("Ada L."),
  },
  {
    action: "changeMasterPassword",
    label: "a new master password",
    write: { method: "POST", path: "/api/accounts/password" },
    run: (s) => s.state().changeMasterPassword(PASSWORD, NEW_PASSWORD, ""),
    told: PASSWORD_CHANGE_UNCONFIRMED_MESSAGE,
    // The server ends every session of the account: this one ends here too, the login screen still
    // says why, and the new password logs in.
    whenApplied: async (s) => {
      await loggedOut(s, NEW_PASSWORD);
      expect(s.state().toasts.map((toast) => toast.message)).toContain(PASSWORD_CHANGE_UNCONFIRMED_MESSAGE);
    },
  },
  {
    action: "deleteAccount",
    label: "the account's deletion",
    write: { method: "DELETE", path: "/api/accounts" },
    run: (s) => s.state().deleteAccount(PASSWORD),
    told: DELETION_UNCONFIRMED_MESSAGE,
    whenApplied: (s) => loggedOut(s, null),
  },
  {
    action: "register",
    label: "another account's registration",
    write: { method: "POST", path: "/identity/accounts/register" },
    run: (s) => s.state().register({ email: "carol@example.com", name: "carol", password: PASSWORD, hint: "", kdf: TEST_KDF }),
    probe: (s) =>
      s.world.login("carol@example.com").then(
        () => "registered",
        () => "unknown",
      ),
  },
];

/**
 * The store's actions that make no change on the server, or whose faults
 * are tried elsewhere: every action is in a table or here, so a write added
 * later cannot pass by the table.
 */
const NOT_IN_THE_TABLE: Record<string, string> = {
  ...Object.fromEntries(
    [
      "sync",
      "syncAfterChange",
      "downloadAttachment",
      "organizationLists",
      "openOrganization",
      "serverVersion",
      "breachedPasswordCount",
      "breachedRange",
      "ownPublicKey",
      "verifyMasterPassword",
      "completeLogin",
    ].map((name) => [name, "reads"]),
  ),
  ...Object.fromEntries(
    [
      "toast",
      "dismissToast",
      "showSyncFailureHere",
      "copy",
      "tryCopy",
      "updateSettings",
      "addGeneratorHistory",
      "clearGeneratorHistory",
      "noteDiscardedAtLock",
      "setPin",
      "setBiometricUnlock",
      "canUnlockWithPin",
      "unlockWithPassword",
      "unlockWithPin",
      "unlockWithBiometrics",
      "lock",
      "timeoutNow",
      "logout",
      "switchAccount",
      "beginAddAccount",
      "cancelAddAccount",
      "forgetLogIn",
      "touch",
    ].map((name) => [name, "kept on this device (a token refresh at most)"]),
  ),
  logIn: "a session, no record",
  sendLoginEmailCode: "a mail, no record",
  requestPasswordHint: "a mail or a refusal, no record",
  importItems: "the import's own tests count what arrived after a lost answer",
  exportVault: "a read, and a file on this device",
};

/** Every function of the store's state, by name. */
function storeActionNames(state: AppState): string[] {
  return Object.entries(state)
    .filter(([, value]) => typeof value === "function")
    .map(([name]) => name)
    .sort();
}

const FAULTS: Array<[string, "front" | "applied", Omit<ServerFault, "method" | "path">]> = [
  ["a web page with 200 in front of the server", "front", { answer: "html" }],
  ["a web page with 200 after the server applied it", "applied", { answer: "html", applied: true }],
  ["a broken connection after the server applied it", "applied", { answer: "reset", applied: true }],
];

const byId = <T extends { id: string }>(list: readonly T[] | null | undefined) => (list ?? []).map((entry) => entry.id).sort();
const sortedBy = <T extends { id: string }>(list: T[]) => list.sort((a, b) => a.id.localeCompare(b.id));

/** What the window shows of a vault, in a form that the server's sync and the decrypted vault both give. */
interface VaultSummary {
  name: string;
  organizations: string[];
  collections: string[];
  folders: string[];
  ciphers: Array<{
    id: string;
    revisionDate: string;
    folderId: string | null;
    organizationId: string | null;
    favorite: boolean;
    deleted: boolean;
    collectionIds: string[];
    attachments: string[];
  }>;
  sends: Array<{ id: string; revisionDate: string; password: boolean }>;
}

function syncSummary(sync: SyncData): VaultSummary {
  return {
    name: sync.profile.name ?? "",
    organizations: byId(sync.profile.organizations),
    collections: byId(sync.collections),
    folders: byId(sync.folders),
    ciphers: sortedBy(
      sync.ciphers.map((c) => ({
        id: c.id,
        revisionDate: c.revisionDate ?? "",
        folderId: c.folderId ?? null,
        organizationId: c.organizationId ?? null,
        favorite: Boolean(c.favorite),
        deleted: Boolean(c.deletedDate),
        collectionIds: [...(c.collectionIds ?? [])].sort(),
        attachments: byId(c.attachments),
      })),
    ),
    sends: sortedBy((sync.sends ?? []).map((s) => ({ id: s.id, revisionDate: s.revisionDate, password: Boolean(s.password) }))),
  };
}

function vaultSummary(name: string, vault: DecryptedVault): VaultSummary {
  return {
    name,
    organizations: byId(vault.organizations),
    collections: byId(vault.collections),
    folders: byId(vault.folders),
    ciphers: sortedBy(
      vault.ciphers.map((c) => ({
        id: c.id,
        revisionDate: c.revisionDate,
        folderId: c.folderId,
        organizationId: c.organizationId,
        favorite: c.favorite,
        deleted: Boolean(c.deletedDate),
        collectionIds: [...c.collectionIds].sort(),
        attachments: byId(c.attachments),
      })),
    ),
    sends: sortedBy(vault.sends.map((s) => ({ id: s.id, revisionDate: s.revisionDate, password: s.hasPassword }))),
  };
}

/** The records of a sync as the server sent them, in an order of their own. */
function records(sync: SyncData) {
  const { organizations, ...profile } = sync.profile;
  return {
    profile,
    organizations: sortedBy([...(organizations ?? [])]),
    collections: sortedBy([...(sync.collections ?? [])]),
    folders: sortedBy([...sync.folders]),
    ciphers: sortedBy(sync.ciphers.map(withoutDownloadTokens)),
    sends: sortedBy([...(sync.sends ?? [])]),
  };
}

/**
 * An item with its attachments' addresses cut at the query: the server signs a
 * download token afresh for every answer, so two syncs a second apart differ
 * there though nothing changed.
 */
function withoutDownloadTokens(cipher: SyncData["ciphers"][number]): SyncData["ciphers"][number] {
  if (!cipher.attachments) return cipher;
  return {
    ...cipher,
    attachments: cipher.attachments.map((a) => (a.url ? { ...a, url: a.url.split("?")[0] } : a)),
  };
}

/** Runs each row under each fault; `checkNames` adds the check that every store action is in a table or named aside. */
export function describeWrites(title: string, rows: WriteRow[], checkNames = false): void {
  const world = useStoreWorld();
  const state = () => world.store.getState();

  /** The store as the window shows it: the decrypted vault summed up, and the cached copy's records. */
  async function shown() {
    const { status, account, vault } = state();
    if (status !== "unlocked" || !account) return { status };
    return { status, vault: vaultSummary(account.name, vault), cached: records((await world.cachedSync())!) };
  }

  /** The server's copy, read by a login of its own. */
  async function held() {
    const { account } = await world.login(ADA);
    const answer = await fetch(`${world.server.url}/api/sync?excludeDomains=true`, {
      headers: { Authorization: `Bearer ${account.tokens!.accessToken}` },
    });
    const sync = (await answer.json()) as SyncData;
    return { status: "unlocked", vault: syncSummary(sync), cached: records(sync) };
  }

  async function setUp(needs: Need[]): Promise<Scene> {
    await world.signUp(ADA);
    const scene: Scene = {
      world,
      state,
      item: await state().saveCipher(login("Item")),
      binned: await state().saveCipher(login("Binned")),
      folderId: await state().saveFolder(null, "Work"),
      sendId: (await state().saveSend({ ...textSendDraft("Note"), password: "secret" })).id,
      org: "",
      current: (id: string) => state().vault.ciphers.find((c) => c.id === id)!,
      collection: (name: string) => state().vault.collections.find((c) => c.name === name)!.id,
      memberId: async (email: string): Promise<string> =>
        (await state().organizationLists(scene.org)).members.find((m) => m.email === email)!.id,
    };
    await state().deleteCipher(scene.binned.id, false);
    if (needs.some((need) => need !== "attachment")) {
      scene.org = await state().createOrganization({ name: "Acme", billingEmail: ADA, collectionName: "First" });
    }
    if (needs.includes("organizationItem")) {
      await state().saveCollection(scene.org, null, "Second");
      await state().moveToOrganization(scene.current(scene.item.id), scene.org, [scene.collection("First")]);
    }
    if (needs.includes("member") || needs.includes("coOwner")) {
      await registerAccount({ email: BOB, name: "bob", password: PASSWORD, hint: "", kdf: TEST_KDF });
      await state().inviteMembers(scene.org, [BOB], needs.includes("coOwner") ? MemberRole.Owner : MemberRole.User, []);
    }
    if (needs.includes("coOwner")) {
      const bob = (await state().organizationLists(scene.org)).members.find((m) => m.email === BOB)!;
      await state().confirmMember(scene.org, bob, async () => true);
    }
    if (needs.includes("attachment")) await state().addAttachment(scene.current(scene.item.id), file);
    await state().sync({ silent: true });
    await world.settle();
    return scene;
  }

  describe(title, () => {
    if (checkNames) {
      it("leaves out no store action", async () => {
        const inTables = [...VAULT_WRITES, ...ACCOUNT_WRITES].map((row) => row.action as string);
        const named = new Set([...inTables, ...Object.keys(NOT_IN_THE_TABLE)]);
        const actions = storeActionNames(state());
        expect(actions.filter((name) => !named.has(name))).toEqual([]);
        // A row or a name aside that the store does not hold would test or excuse nothing.
        expect([...named].filter((name) => !actions.includes(name))).toEqual([]);
      });
    }

    it.each(rows.flatMap((row) => FAULTS.map(([fault, when, what]) => [row.label, fault, row, when, what] as const)))(
      "%s answered by %s",
      async (_case, _fault, row, when, what) => {
        vi.spyOn(console, "warn").mockImplementation(() => {});
        const scene = await setUp(row.needs ?? []);
        const before = { shown: await shown(), held: await held(), probe: await row.probe?.(scene) };
        const { control } = world.server;
        if (row.write.passing) control.addFault(row.write.passing);
        control.addFault({ ...row.write, ...what });

        await expect(row.run(scene)).rejects.toThrow(row.told ?? /./);
        expect(control.pendingFaults).toBe(0);
        await world.settle();

        if (when === "front") {
          expect(await shown()).toEqual(before.shown);
          expect(await held()).toEqual(before.held);
          if (row.probe) expect(await row.probe(scene)).toEqual(before.probe);
        } else if (row.whenApplied) {
          await row.whenApplied(scene);
        } else {
          // Its own sync is done: the window shows what the server holds, and so does the next sync.
          const server = await held();
          expect(await shown()).toEqual(server);
          if (row.leavesNothing) expect(server).toEqual(before.held);
          await state().sync({ silent: true });
          expect(await shown()).toEqual(await held());
        }
        vi.restoreAllMocks();
      },
    );
  });
}
