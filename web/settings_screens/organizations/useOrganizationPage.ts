import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { OrganizationCollection } from "../../app_state";
import type { ServerMember } from "../../server_api";
import type { OrganizationSummary, SymmetricKey } from "../../vault_crypto";
import { errorMessage, useAppState } from "../../ui_foundation";
import { isOrgAdmin } from "./memberRoles";

/** A collection as the organisation page lists it. */
export type PageCollection = OrganizationCollection;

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

function sameKey(a: SymmetricKey | null, b: SymmetricKey | null): boolean {
  if (a === null || b === null) return a === b;
  return a.toB64() === b.toB64();
}

// Every sync rebuilds the key objects: only a key of other bytes counts as a
// change, or each load's sync would start the next load.
function useHeldOrgKey(organizationId: string): SymmetricKey | null {
  const key = useAppState((state) => state.unlockedKeys?.orgKeys.get(organizationId) ?? null);
  const held = useRef<SymmetricKey | null>(key);
  if (!sameKey(held.current, key)) held.current = key;
  return held.current;
}

export function useOrganizationPage(organizationId: string): OrganizationPage {
  const organization = useAppState((state) => state.vault.organizations.find((o) => o.id === organizationId));
  const admin = organization !== undefined && isOrgAdmin(organization.type);
  const orgKey = useHeldOrgKey(organizationId);
  const allCollections = useAppState((state) => state.vault.collections);
  const toast = useAppState((state) => state.toast);
  const organizationLists = useAppState((state) => state.organizationLists);
  const openOrganization = useAppState((state) => state.openOrganization);
  const [members, setMembers] = useState<ServerMember[] | null>(null);
  const [loaded, setLoaded] = useState<PageCollection[] | null>(null);
  const latest = useRef(0);

  // The store's actions sync after each change the page makes; opening the page syncs too.
  // A new organisation key in value names the collections anew.
  const load = useCallback(
    async (changed: boolean) => {
      if (!admin) return;
      const attempt = ++latest.current;
      try {
        const lists = await (changed ? organizationLists : openOrganization)(organizationId);
        if (attempt !== latest.current) return;
        setMembers(lists.members);
        setLoaded(lists.collections);
      } catch (error) {
        if (attempt === latest.current) toast(errorMessage(error, "Could not load the organization"), "error");
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- orgKey: the names are decrypted anew when the key changes
    [admin, organizationId, orgKey, organizationLists, openOrganization, toast],
  );

  const reload = useCallback(() => load(true), [load]);

  useEffect(() => {
    setMembers(null);
    setLoaded(null);
  }, [organizationId]);

  useEffect(() => {
    void load(false);
  }, [load]);

  // The lists are the server's, not the sync's: they follow each sync, so a
  // change whose answer was lost (or another admin's) shows with the vault's.
  const lastSync = useAppState((state) => state.account?.lastSync);
  const shownSync = useRef(lastSync);
  useEffect(() => {
    if (shownSync.current === lastSync) return;
    shownSync.current = lastSync;
    void load(true);
  }, [lastSync, load]);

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
