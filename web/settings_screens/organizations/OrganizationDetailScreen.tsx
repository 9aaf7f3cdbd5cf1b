import { useMemo, useState } from "react";
import { useNavigate, useParams } from "react-router";
import {
  BuildingIcon,
  Button,
  EmptyState,
  IconButton,
  LayersIcon,
  ListRow,
  Page,
  PageContent,
  PageHeader,
  PencilIcon,
  PlusIcon,
  Section,
  Spinner,
  useAppState,
} from "../../ui_foundation";
import { CollectionEditDialog } from "./CollectionEditDialog";
import { countOf, liveItemCounts } from "./counts";
import { MembersSection } from "./MembersSection";
import { memberRoleLabel } from "./memberRoles";
import { OrganizationExitSection } from "./OrganizationExitSection";
import { type PageCollection, useOrganizationPage } from "./useOrganizationPage";

const BACK = "/settings/organizations";

// The dialog's subject: closed, a new collection, or one of the list.
type Editing = { collection: PageCollection | null } | null;

export function OrganizationDetailScreen() {
  const id = useParams().id ?? "";
  const navigate = useNavigate();
  const page = useOrganizationPage(id);
  const ciphers = useAppState((state) => state.vault.ciphers);
  const toast = useAppState((state) => state.toast);
  const [editing, setEditing] = useState<Editing>(null);
  const itemCount = useMemo(() => liveItemCounts(ciphers).get(id) ?? 0, [ciphers, id]);
  const collectionItems = useMemo(() => {
    const counts = new Map<string, number>();
    for (const item of ciphers) {
      if (item.deletedDate) continue;
      for (const c of item.collectionIds) counts.set(c, (counts.get(c) ?? 0) + 1);
    }
    return counts;
  }, [ciphers]);

  const { organization, admin } = page;
  // The gone organisation's page must not come back with the back button.
  const leavePage = (message: string) => {
    toast(message);
    navigate(BACK, { replace: true });
  };
  if (!organization) {
    return (
      <Page>
        <PageHeader title="Organization" back={BACK} />
        <PageContent>
          <EmptyState icon={<BuildingIcon className="size-10" />} title="Organization not found" />
        </PageContent>
      </Page>
    );
  }

  return (
    <Page>
      <PageHeader title={organization.name} back={BACK} />
      <PageContent>
        <div className="flex items-center gap-3 rounded-lg border border-line bg-surface p-4">
          <span className="flex size-11 shrink-0 items-center justify-center rounded-xl bg-primary-soft text-primary">
            <BuildingIcon className="size-6" />
          </span>
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="truncate font-semibold">{organization.name}</span>
            <span className="text-[13px] text-muted">
              {countOf(itemCount, "shared item")} · Your role: {memberRoleLabel(organization.type)}
            </span>
          </span>
          <Button size="sm" variant="secondary" onClick={() => navigate(`/vault?v=${organization.id}`)}>
            Open vault
          </Button>
        </div>

        <Section
          title="Collections"
          action={
            admin && (
              <Button variant="ghost" size="sm" onClick={() => setEditing({ collection: null })}>
                <PlusIcon className="size-4" />
                New
              </Button>
            )
          }
        >
          {page.collections === null ? (
            <div className="flex justify-center p-6">
              <Spinner />
            </div>
          ) : page.collections.length === 0 ? (
            <p className="px-4 py-3 text-sm text-muted">No collections.</p>
          ) : (
            page.collections.map((c) => (
              <ListRow
                key={c.id}
                icon={<LayersIcon className="size-5" />}
                title={c.name}
                subtitle={countOf(collectionItems.get(c.id) ?? 0, "item")}
                to={`/vault?v=${organization.id}&f=collection:${c.id}`}
                end={
                  admin && (
                    <IconButton
                      label="Edit collection"
                      onClick={(event) => {
                        event.stopPropagation();
                        setEditing({ collection: c });
                      }}
                    >
                      <PencilIcon className="size-4" />
                    </IconButton>
                  )
                }
              />
            ))
          )}
        </Section>

        {admin && (
          <MembersSection
            organization={organization}
            orgKey={page.orgKey}
            members={page.members}
            collections={page.collections}
            reload={page.reload}
          />
        )}

        <OrganizationExitSection organization={organization} onGone={leavePage} />
      </PageContent>
      <CollectionEditDialog
        organizationId={organization.id}
        collection={editing?.collection ?? null}
        open={editing !== null}
        onClose={() => setEditing(null)}
        onDone={() => void page.reload()}
      />
    </Page>
  );
}
