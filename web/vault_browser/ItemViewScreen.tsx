import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import {
  ActionMenu,
  type ActionMenuItem,
  Badge,
  Button,
  Callout,
  CopyButton,
  EmptyState,
  ensureReprompt,
  FieldRow,
  formatDateTime,
  IconButton,
  Page,
  PageContent,
  PageHeader,
  PencilIcon,
  Section,
  useAppState,
  useTakeLostFocus,
} from "../ui_foundation";
import { CipherKind, type DecryptedCipher, RepromptMode } from "../vault_crypto";
import { AttachmentsSection } from "./AttachmentsSection";
import { buildItemMenu } from "./buildItemMenu";
import { CollectionsDialog } from "./CollectionsDialog";
import { CustomFieldRow } from "./CustomFieldRow";
import { NotesText } from "./NotesText";
import {
  BuildingIcon,
  FolderIcon,
  HistoryIcon,
  LayersIcon,
  MoreIcon,
  RestoreIcon,
  ShieldAlertIcon,
  ShieldIcon,
  StarIcon,
  TrashIcon,
} from "./icons";
import { type ItemActions, ItemIcon, itemTypeInfo, useItemActions, vaultListPath } from "../vault_items";
import { ItemKindSections } from "./ItemKindSections";
import { MoveToOrganizationDialog } from "./MoveToOrganizationDialog";
import { PasswordHistoryDialog } from "./PasswordHistoryDialog";
import { useVaultLookups } from "./useVaultLookups";

export function ItemViewScreen() {
  const { id } = useParams();
  const { search } = useLocation();
  const item = useAppState((s) => s.vault.ciphers.find((c) => c.id === id));
  if (!item) {
    return (
      <Page>
        <PageHeader title="Item" back={vaultListPath(search)} />
        <PageContent>
          <EmptyState icon={<ShieldIcon className="size-10" />} title="Item not found" body="This item may have been deleted." />
        </PageContent>
      </Page>
    );
  }
  // A new item starts a fresh view: re-prompt again, every secret masked, dialogs closed.
  return <ItemView key={item.id} item={item} />;
}

function ItemView({ item }: { item: DecryptedCipher }) {
  const navigate = useNavigate();
  const { search } = useLocation();
  const actions = useItemActions();
  const [passed, setPassed] = useState(false);

  useEffect(() => {
    let live = true;
    void ensureReprompt(item).then((ok) => {
      if (!live) return;
      if (ok) setPassed(true);
      else navigate(vaultListPath(search), { replace: true });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per item shown: this component is keyed by the item's id.
  }, []);

  if (!passed) return null;
  return <ItemDetails item={item} actions={actions} back={vaultListPath(search)} />;
}

function ItemDetails({ item, actions, back }: { item: DecryptedCipher; actions: ItemActions; back: string }) {
  const maps = useVaultLookups();
  const inOrganizations = useAppState((s) => s.vault.organizations.length > 0);
  const [dialog, setDialog] = useState<"history" | "collections" | "move" | null>(null);
  const closeDialog = () => setDialog(null);
  const live = !item.deletedDate;
  const kind = itemTypeInfo(item.type);
  // Shown after a save, the view keeps the keyboard on its first action.
  const firstAction = useRef<HTMLButtonElement>(null);
  useTakeLostFocus(firstAction);

  const menu: ActionMenuItem[] = buildItemMenu(item, actions).filter((entry) => entry.label !== "Edit");
  const removeEntry = menu.pop()!;
  menu.push(
    {
      label: "Move to organization",
      icon: <BuildingIcon className="size-4" />,
      onClick: () => setDialog("move"),
      hidden: !(live && !item.organizationId && inOrganizations),
    },
    {
      label: "Collections",
      icon: <LayersIcon className="size-4" />,
      onClick: () => setDialog("collections"),
      hidden: !(live && item.organizationId && item.edit),
    },
    removeEntry,
  );

  const headerActions = (
    <>
      {!live ? (
        <Button ref={firstAction} size="sm" variant="secondary" onClick={() => void actions.restore(item)}>
          <RestoreIcon className="size-4" /> Restore
        </Button>
      ) : (
        item.edit && (
          <Button ref={firstAction} size="sm" onClick={() => void actions.edit(item)}>
            <PencilIcon className="size-4" /> Edit
          </Button>
        )
      )}
      <ActionMenu trigger={<MoreIcon className="size-5" />} items={menu} />
    </>
  );

  return (
    <Page>
      <PageHeader title={`View ${kind?.lower ?? "item"}`} back={back} actions={headerActions} />
      <PageContent>
        {!live && <Callout tone="warning">This item is in the trash. Restore it to make changes.</Callout>}
        {item.decryptionFailed && <Callout tone="danger">This item could not be decrypted.</Callout>}
        <ItemDetailsSection item={item} actions={actions} maps={maps} />
        <ItemKindSections item={item} />
        {item.notes && (
          <Section title={item.type === CipherKind.SecureNote ? "Note" : "Additional options"}>
            <FieldRow label="Notes" actions={<CopyButton value={item.notes} label="Notes" />}>
              <NotesText key={item.id} notes={item.notes} />
            </FieldRow>
          </Section>
        )}
        {item.fields.length > 0 && (
          <Section title="Custom fields">
            {item.fields.map((field, index) => (
              <CustomFieldRow key={index} field={field} canView={item.viewPassword} />
            ))}
          </Section>
        )}
        <AttachmentsSection item={item} />
        <Section title="Item history">
          <div className="flex flex-col gap-1 px-4 py-3 text-sm text-muted">
            <HistoryLine caption="Last edited:" date={item.revisionDate} />
            <HistoryLine caption="Created:" date={item.creationDate} />
            {item.login?.passwordRevisionDate && <HistoryLine caption="Password updated:" date={item.login.passwordRevisionDate} />}
            {item.deletedDate && <HistoryLine caption="Deleted:" date={item.deletedDate} />}
            {item.passwordHistory.length > 0 && item.viewPassword && (
              <Button variant="link" size="sm" className="self-start" onClick={() => setDialog("history")}>
                <HistoryIcon className="size-4" /> Password history ({item.passwordHistory.length})
              </Button>
            )}
          </div>
        </Section>
        {item.reprompt === RepromptMode.Password && (
          <p className="flex items-center gap-1 text-xs text-muted">
            <ShieldAlertIcon className="size-3.5" aria-hidden="true" /> Master password re-prompt is enabled for this item.
          </p>
        )}
        {item.edit && (
          <Button variant="danger" className="self-start" onClick={() => void actions.remove(item, true)}>
            <TrashIcon className="size-4" /> {live ? "Delete" : "Delete permanently"}
          </Button>
        )}
      </PageContent>
      <PasswordHistoryDialog item={item} open={dialog === "history"} onClose={closeDialog} />
      <CollectionsDialog item={item} open={dialog === "collections"} onClose={closeDialog} />
      <MoveToOrganizationDialog item={item} open={dialog === "move"} onClose={closeDialog} />
    </Page>
  );
}

function HistoryLine({ caption, date }: { caption: string; date: string }) {
  return (
    <p>
      <b className="font-semibold text-fg">{caption}</b> {formatDateTime(date)}
    </p>
  );
}

function ItemDetailsSection({
  item,
  actions,
  maps,
}: {
  item: DecryptedCipher;
  actions: ItemActions;
  maps: ReturnType<typeof useVaultLookups>;
}) {
  const collectionNames = item.collectionIds.flatMap((id) => {
    const name = maps.collections.get(id);
    return name === undefined ? [] : [name];
  });
  return (
    <Section title="Item details">
      <div className="flex items-center gap-3 border-b border-line/60 px-4 py-3 last:border-b-0">
        <ItemIcon cipher={item} size={36} />
        <h2 className="min-w-0 flex-1 text-lg font-bold break-words">{item.name}</h2>
        {!item.deletedDate && (
          <IconButton label={item.favorite ? "Unfavorite" : "Favorite"} onClick={() => void actions.favorite(item)}>
            <StarIcon className={item.favorite ? "size-5 fill-warning text-warning" : "size-5"} />
          </IconButton>
        )}
      </div>
      {item.organizationId && (
        <FieldRow label="Owner">
          <span className="inline-flex items-center gap-1.5">
            <BuildingIcon className="size-4 text-muted" aria-hidden="true" />
            {maps.orgs.get(item.organizationId) ?? "Organization"}
          </span>
        </FieldRow>
      )}
      {collectionNames.length > 0 && (
        <FieldRow label="Collections">
          <span className="flex flex-wrap gap-1">
            {collectionNames.map((name, index) => (
              <Badge key={index}>{name}</Badge>
            ))}
          </span>
        </FieldRow>
      )}
      {item.folderId && (
        <FieldRow label="Folder">
          <span className="inline-flex items-center gap-1.5">
            <FolderIcon className="size-4 text-muted" aria-hidden="true" />
            {maps.folders.get(item.folderId) ?? "—"}
          </span>
        </FieldRow>
      )}
    </Section>
  );
}
