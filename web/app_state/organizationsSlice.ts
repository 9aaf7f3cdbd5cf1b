// The organisation actions: the server first, then a silent sync whose answer
// includes the change (the vault's organisations, collections and keys come
// only from a sync), waited for. The organisation key never leaves the store.
import {
  apiConfirmMember,
  apiCreateCollection,
  apiDeleteCollection,
  apiDeleteOrganization,
  apiGetCollections,
  apiGetMembers,
  apiGetUserPublicKey,
  apiInviteMembers,
  apiLeaveOrganization,
  apiRemoveMember,
  apiUpdateCollection,
} from "../server_api";
import { masterPasswordServerHash } from "../account_flows";
import { fromBase64 } from "../bytes";
import { decryptText, encryptText, rsaEncrypt, type ServerCollection, type SymmetricKey } from "../vault_crypto";
import { createOrganization } from "./createOrganization";
import type { StoreContext } from "./storeContext";
import { syncedAfterChange } from "./syncAfterChange";
import type { OrganizationActions } from "./types";
import { written } from "./written";

const NO_ACCOUNT_KEYS_MESSAGE = "Your account keys are not available";
export const NOT_ACCEPTED_MESSAGE = "This member has not accepted the invitation yet";
const NO_ORGANIZATION_KEY_MESSAGE = "The organization's key is not available";
const UNDECRYPTABLE_COLLECTION_NAME = "[error]";

export type OrganizationsContext = Pick<StoreContext, "get" | "updateAccount">;

async function collectionName(collection: ServerCollection, orgKey: SymmetricKey | undefined): Promise<string> {
  const name = collection.name ?? "";
  if (!orgKey || !name) return name;
  try {
    return await decryptText(name, orgKey);
  } catch {
    return UNDECRYPTABLE_COLLECTION_NAME;
  }
}

export function createOrganizationsSlice(ctx: OrganizationsContext): OrganizationActions {
  const syncAfter = () => syncedAfterChange(ctx.get);
  const answered = <T>(request: Promise<T>): Promise<T> => written(ctx.get, request);

  const orgKeyOf = (organizationId: string): SymmetricKey => {
    const key = ctx.get().unlockedKeys?.orgKeys.get(organizationId);
    if (!key) throw new Error(NO_ORGANIZATION_KEY_MESSAGE);
    return key;
  };

  const organizationLists: OrganizationActions["organizationLists"] = async (organizationId) => {
    const [members, collections] = await Promise.all([apiGetMembers(organizationId), apiGetCollections(organizationId)]);
    const orgKey = ctx.get().unlockedKeys?.orgKeys.get(organizationId);
    const named = await Promise.all(collections.map(async (c) => ({ id: c.id, name: await collectionName(c, orgKey) })));
    return { members, collections: named };
  };

  return {
    async createOrganization({ name, billingEmail, collectionName }) {
      const ownPublicKey = await ctx.get().ownPublicKey();
      if (!ownPublicKey) throw new Error(NO_ACCOUNT_KEYS_MESSAGE);
      const created = await answered(createOrganization({ name, billingEmail, collectionName, ownPublicKey }));
      // The key made here is the organisation's: the sync's must be the same, else it is refused.
      const seen = ctx.get().account?.seenOrganizations;
      ctx.updateAccount({ seenOrganizations: { ...seen, [created.id]: { key: created.keyDigest, member: true } } });
      // The new organisation and its key arrive with the sync; a failed sync is its own news, told after the creation.
      ctx.get().toast("Organization created");
      await syncAfter();
      return created.id;
    },

    async leaveOrganization(organizationId) {
      await answered(apiLeaveOrganization(organizationId));
      await syncAfter();
    },

    async deleteOrganization(organizationId, password) {
      const account = ctx.get().account;
      if (!account) throw new Error("Vault is locked");
      const proof = await masterPasswordServerHash(account, password);
      await answered(apiDeleteOrganization(organizationId, proof));
      await syncAfter();
    },

    organizationLists,

    async openOrganization(organizationId) {
      try {
        return await organizationLists(organizationId);
      } finally {
        // Opening the page brings the vault's lists up to date too; a failure is left to the vault's own sync.
        void ctx
          .get()
          .sync({ silent: true })
          .catch(() => {});
      }
    },

    async inviteMembers(organizationId, emails, role, access) {
      await answered(apiInviteMembers(organizationId, emails, role, access));
      await syncAfter();
    },

    // The key comes through the server, which could slip in its own: `approve`
    // lets the admin compare its phrase with the one the member reads.
    async confirmMember(organizationId, member, approve) {
      if (!member.userId) throw new Error(NOT_ACCEPTED_MESSAGE);
      const orgKey = orgKeyOf(organizationId);
      const publicKey = fromBase64((await apiGetUserPublicKey(member.userId)).publicKey);
      if (!(await approve(publicKey))) return false;
      const key = await rsaEncrypt(orgKey.key, publicKey);
      await answered(apiConfirmMember(organizationId, member.id, key));
      await syncAfter();
      return true;
    },

    async removeMember(organizationId, memberId) {
      await answered(apiRemoveMember(organizationId, memberId));
      await syncAfter();
    },

    async saveCollection(organizationId, collectionId, name) {
      // Only under the organisation's key is the name one members can read.
      const encrypted = await encryptText(name, orgKeyOf(organizationId));
      await answered(
        collectionId ? apiUpdateCollection(organizationId, collectionId, encrypted) : apiCreateCollection(organizationId, encrypted),
      );
      await syncAfter();
    },

    async deleteCollection(organizationId, collectionId) {
      await answered(apiDeleteCollection(organizationId, collectionId));
      await syncAfter();
    },
  };
}
