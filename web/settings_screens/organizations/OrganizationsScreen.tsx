import { useMemo, useState } from "react";
import {
  BuildingIcon,
  Button,
  EmptyState,
  ListRow,
  MyVaultIcon,
  Page,
  PageContent,
  PageHeader,
  PlusIcon,
  Section,
  useAppState,
  WindowedRows,
} from "../../ui_foundation";
import type { OrganizationSummary } from "../../vault_crypto";
import { countOf, liveItemCounts } from "./counts";
import { memberRoleLabel } from "./memberRoles";
import { NewOrganizationDialog } from "./NewOrganizationDialog";

export function OrganizationsScreen() {
  const organizations = useAppState((state) => state.vault.organizations);
  const ciphers = useAppState((state) => state.vault.ciphers);
  const collections = useAppState((state) => state.vault.collections);
  const [creating, setCreating] = useState(false);
  const items = useMemo(() => liveItemCounts(ciphers), [ciphers]);
  const collectionCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const c of collections) counts.set(c.organizationId, (counts.get(c.organizationId) ?? 0) + 1);
    return counts;
  }, [collections]);
  const collectionsOf = (id: string) => countOf(collectionCounts.get(id) ?? 0, "collection");
  // Without its key the vault holds none of its items, which a count of 0 would deny.
  const contentsOf = (org: OrganizationSummary) =>
    org.keyOpened ? `${countOf(items.get(org.id) ?? 0, "item")} · ${collectionsOf(org.id)}` : "Could not be opened";

  return (
    <Page>
      <PageHeader
        title="Vaults & organizations"
        back="/settings"
        actions={
          <Button size="sm" onClick={() => setCreating(true)}>
            <PlusIcon className="size-4" />
            New
          </Button>
        }
      />
      <PageContent>
        <Section title="Personal">
          <ListRow
            icon={<MyVaultIcon className="size-5" />}
            title="My vault"
            subtitle={`${countOf(items.get("") ?? 0, "item")} · only you can access these`}
            to="/vault?v=mine"
            chevron
          />
        </Section>
        <Section title="Shared organizations">
          {organizations.length === 0 ? (
            <EmptyState
              icon={<BuildingIcon className="size-10" />}
              title="No organizations yet"
              body="Create an organization to share passwords securely with your company or family."
              action={
                <Button onClick={() => setCreating(true)}>
                  <PlusIcon className="size-4" />
                  New organization
                </Button>
              }
            />
          ) : (
            // A server may send thousands of them.
            <WindowedRows
              count={organizations.length}
              rowSelector='[role="button"]'
              row={(index) => {
                const org = organizations[index];
                return (
                  <ListRow
                    key={org.id}
                    icon={<BuildingIcon className="size-5" />}
                    title={org.name}
                    subtitle={`${contentsOf(org)} · ${memberRoleLabel(org.type)}`}
                    to={`/settings/organizations/${org.id}`}
                    chevron
                  />
                );
              }}
            />
          )}
        </Section>
      </PageContent>
      <NewOrganizationDialog open={creating} onClose={() => setCreating(false)} />
    </Page>
  );
}
