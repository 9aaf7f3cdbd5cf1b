// Every organisation key the store takes comes through the check of what this
// device has seen of the account's organisations (buildUnlockedKeys): an
// answer's keys are opened with it, and once they are in the store what the
// check found is recorded with the account and told, once.
import { buildUnlockedKeys, type NamedOrganization, type OrganizationNews } from "../account_flows";
import type { SyncData } from "../server_api";
import type { SymmetricKey, UnlockedKeys } from "../vault_crypto";
import type { StoreContext } from "./storeContext";

function quoted(organizations: readonly NamedOrganization[]): string {
  return organizations.map((org) => `"${org.name}"`).join(", ");
}

function refusedKeyMessage(organizations: readonly NamedOrganization[]): string {
  const which = organizations.length === 1 ? `the organization ${quoted(organizations)}` : `the organizations ${quoted(organizations)}`;
  return (
    `The server sent a different key for ${which} than this device first had. ` +
    "The key was refused: the organization's items stay closed, and nothing is encrypted for it."
  );
}

function joinedMessage(organizations: readonly NamedOrganization[]): string {
  return organizations.length === 1
    ? `You are now listed as a member of the organization ${quoted(organizations)}. If you did not join it, share nothing with it.`
    : `You are now listed as a member of the organizations ${quoted(organizations)}. If you did not join them, share nothing with them.`;
}

export interface CheckedKeyOpening {
  /** The keys of an answer (or of none), checked. */
  open(
    userKey: SymmetricKey,
    head: Pick<SyncData, "profile"> | null | undefined,
    fallbackPrivateKey: string | null | undefined,
  ): Promise<UnlockedKeys>;
  /** Records and tells what the last opening found; called once its keys are in the store. */
  settle(): void;
}

export function checkedKeyOpening(ctx: Pick<StoreContext, "get" | "updateAccount">): CheckedKeyOpening {
  const userId = ctx.get().account?.userId;
  let found: OrganizationNews | null = null;
  return {
    async open(userKey, head, fallbackPrivateKey) {
      const checked = await buildUnlockedKeys(userKey, head, fallbackPrivateKey, ctx.get().account?.seenOrganizations ?? null);
      found = head ? checked.news : null;
      return checked.keys;
    },
    settle() {
      const news = found;
      found = null;
      const account = ctx.get().account;
      if (!news || !account || account.userId !== userId) return;
      // The first answer recorded is the one later answers are told against, memberships or none.
      if (Object.keys(news.changes).length > 0 || !account.seenOrganizations) {
        ctx.updateAccount({ seenOrganizations: { ...account.seenOrganizations, ...news.changes } });
      }
      if (news.refused.length > 0) ctx.get().toast(refusedKeyMessage(news.refused), "error");
      if (news.joined.length > 0) ctx.get().toast(joinedMessage(news.joined));
    },
  };
}
