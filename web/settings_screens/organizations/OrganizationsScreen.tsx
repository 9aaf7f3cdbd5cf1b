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
  const collectionsOf = (id: string) => countOf(collections.filter((c) => c.organizationId === id).length, "collection");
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
            organizations.map((org) => (
              <ListRow
                key={org.id}
                icon={<BuildingIcon className="size-5" />}
                title={org.name}
                subtitle={`${contentsOf(org)} · ${memberRoleLabel(org.type)}`}
                to={`/settings/organizations/${org.id}`}
                chevron
              />
            ))
          )}
        </Section>
      </PageContent>
      <NewOrganizationDialog open={creating} onClose={() => setCreating(false)} />
    </Page>
  );
}
