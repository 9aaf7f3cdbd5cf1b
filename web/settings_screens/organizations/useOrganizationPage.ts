import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { appStore } from "../../app_state";
import { apiGetCollections, apiGetMembers, type ServerMember } from "../../server_api";
import { decryptText, type OrganizationSummary, type ServerCollection, type SymmetricKey } from "../../vault_crypto";
import { errorMessage } from "../../ui_foundation/errorMessage";
import { useAppState } from "../../ui_foundation/useAppState";
import { isOrgAdmin } from "./memberRoles";
import { reportSyncFailure } from "./reportSyncFailure";
import { syncAfterChange } from "./syncAfterChange";

/** A collection as the organisation page lists it. */
export interface PageCollection {
  id: string;
  name: string;
}

export interface OrganizationPage {
  organization: OrganizationSummary | undefined;
  admin: boolean;
  /** The organisation key the client holds, or null. */
  orgKey: SymmetricKey | null;
  /** Null until loaded; always null for members who are not owner or admin. */
  members: ServerMember[] | null;
  /** Null until loaded. */
  collections: PageCollection[] | null;
  reload(): Promise<void>;
}

const UNDECRYPTABLE_COLLECTION_NAME = "[error]";

function sameKey(a: SymmetricKey | null, b: SymmetricKey | null): boolean {
  if (a === null || b === null) return a === b;
  return a.toB64() === b.toB64();
}

// Every sync rebuilds the key objects: only a key of other bytes counts as a
// change, or each load's sync would start the next load.
function useHeldOrgKey(organizationId: string): SymmetricKey | null {
  const key = useAppState((state) => state.ring?.orgKeys.get(organizationId) ?? null);
  const held = useRef<SymmetricKey | null>(key);
  if (!sameKey(held.current, key)) held.current = key;
  return held.current;
}

async function collectionName(collection: ServerCollection, orgKey: SymmetricKey | null): Promise<string> {
  const name = collection.name ?? "";
  if (!orgKey || !name) return name;
  try {
    return await decryptText(name, orgKey);
  } catch {
    return UNDECRYPTABLE_COLLECTION_NAME;
  }
}

export function useOrganizationPage(organizationId: string): OrganizationPage {
  const organization = useAppState((state) => state.vault.organizations.find((o) => o.id === organizationId));
  const admin = organization !== undefined && isOrgAdmin(organization.type);
  const orgKey = useHeldOrgKey(organizationId);
  const allCollections = useAppState((state) => state.vault.collections);
  const [members, setMembers] = useState<ServerMember[] | null>(null);
  const [loaded, setLoaded] = useState<PageCollection[] | null>(null);
  const latest = useRef(0);

  // After a change the page made, a failed sync is reported (on its own: the change stands);
  // the load on opening leaves a failing sync to the vault's own sync.
  const load = useCallback(
    async (afterChange: boolean) => {
      if (!admin) return;
      const attempt = ++latest.current;
      try {
        const [memberList, collectionList] = await Promise.all([apiGetMembers(organizationId), apiGetCollections(organizationId)]);
        const named = await Promise.all(collectionList.map(async (c) => ({ id: c.id, name: await collectionName(c, orgKey) })));
        if (attempt !== latest.current) return;
        setMembers(memberList);
        setLoaded(named);
      } catch (error) {
        if (attempt === latest.current) appStore.getState().toast(errorMessage(error, "Could not load the organization"), "error");
      }
      // The page's changes reach the vault's lists through this sync.
      void syncAfterChange().catch(afterChange ? reportSyncFailure : () => {});
    },
    [admin, organizationId, orgKey],
  );

  const reload = useCallback(() => load(true), [load]);

  useEffect(() => {
    setMembers(null);
    setLoaded(null);
  }, [organizationId]);

  useEffect(() => {
    void load(false);
  }, [load]);

  const vaultCollections = useMemo(
    () => allCollections.filter((c) => c.organizationId === organizationId).map((c) => ({ id: c.id, name: c.name })),
    [allCollections, organizationId],
  );

  return {
    organization,
    admin,
    orgKey,
    members: admin ? members : null,
    collections: admin ? loaded : vaultCollections,
    reload,
  };
}
