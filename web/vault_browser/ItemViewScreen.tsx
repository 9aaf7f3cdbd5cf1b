import { type ReactNode, useEffect, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { appStore, openExternalUrl } from "../app_state";
import { ActionMenu, type ActionMenuItem } from "../ui_foundation/ActionMenu";
import { Badge } from "../ui_foundation/Badge";
import { Button } from "../ui_foundation/Button";
import { Callout } from "../ui_foundation/Callout";
import { CopyButton } from "../ui_foundation/CopyButton";
import { EmptyState } from "../ui_foundation/EmptyState";
import { formatDateTime } from "../ui_foundation/formatDateTime";
import { IconButton } from "../ui_foundation/IconButton";
import { PencilIcon } from "../ui_foundation/icons";
import { Page, PageContent, PageHeader } from "../ui_foundation/Page";
import { ensureReprompt } from "../ui_foundation/reprompt";
import { FieldRow, Section } from "../ui_foundation/Section";
import { useAppState } from "../ui_foundation/useAppState";
import { CipherKind, type DecryptedCipher, FieldKind, LinkedFieldTarget, RepromptMode } from "../vault_crypto";
import { AttachmentsSection } from "./AttachmentsSection";
import { buildItemMenu } from "./buildItemMenu";
import { CollectionsDialog } from "./CollectionsDialog";
import { ExposedPasswordCheck } from "./ExposedPasswordCheck";
import {
  BuildingIcon,
  CheckIcon,
  FolderIcon,
  HistoryIcon,
  LaunchIcon,
  LayersIcon,
  MoreIcon,
  RestoreIcon,
  ShieldAlertIcon,
  ShieldIcon,
  SquareIcon,
  StarIcon,
  TrashIcon,
} from "./icons";
import { canLaunchUri } from "./itemDisplay";
import { ItemIcon } from "./ItemIcon";
import { itemTypeInfo } from "./itemTypeInfo";
import { MoveToOrganizationDialog } from "./MoveToOrganizationDialog";
import { PasswordHistoryDialog } from "./PasswordHistoryDialog";
import { SecretFieldRow } from "./SecretFieldRow";
import { TotpFieldRow } from "./TotpFieldRow";
import { type ItemActions, useItemActions } from "./useItemActions";
import { useVaultLookups } from "./useVaultLookups";
import { vaultListPath } from "./vaultUrl";
import { errorText } from "./errorText";

export const IDENTITY_DETAIL_FIELDS = [
  ["company", "Company"],
  ["ssn", "Social Security number"],
  ["passportNumber", "Passport number"],
  ["licenseNumber", "License number"],
  ["email", "Email"],
  ["phone", "Phone"],
  ["username", "Username"],
] as const;

/** "03 / ----": the month padded to two digits, placeholders for what is missing. */
export function formatExpiration(month: string, year: string): string {
  return `${month ? month.padStart(2, "0") : "--"} / ${year || "----"}`;
}

function CopyRow({ label, value, copyLabel = label, mono }: { label: string; value: string; copyLabel?: string; mono?: boolean }) {
  return (
    <FieldRow label={label} mono={mono} actions={value ? <CopyButton value={value} label={copyLabel} /> : undefined}>
      {value}
    </FieldRow>
  );
}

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
        <Button size="sm" variant="secondary" onClick={() => void actions.restore(item)}>
          <RestoreIcon className="size-4" /> Restore
        </Button>
      ) : (
        item.edit && (
          <Button size="sm" onClick={() => void actions.edit(item)}>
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
        <KindSections item={item} />
        {item.notes && (
          <Section title={item.type === CipherKind.SecureNote ? "Note" : "Additional options"}>
            <FieldRow label="Notes" actions={<CopyButton value={item.notes} label="Notes" />}>
              <span className="whitespace-pre-wrap">{item.notes}</span>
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

function KindSections({ item }: { item: DecryptedCipher }): ReactNode {
  const { login, card, identity, sshKey } = item;
  if (item.type === CipherKind.Login && login) {
    const hasCredentials = login.username || login.password || login.totp || login.hasPasskey;
    return (
      <>
        {hasCredentials && (
          <Section title="Login credentials">
            {login.username && <CopyRow label="Username" value={login.username} />}
            {login.password && <SecretFieldRow label="Password" value={login.password} canView={item.viewPassword} />}
            {login.password && item.viewPassword && <ExposedPasswordCheck password={login.password} />}
            {login.hasPasskey && <FieldRow label="Passkey">Created {formatDateTime(item.creationDate)}</FieldRow>}
            {login.totp && <TotpFieldRow text={login.totp} />}
          </Section>
        )}
        {login.uris.length > 0 && (
          <Section title="Autofill options">
            {login.uris.map(({ uri }, index) => (
              <FieldRow
                key={index}
                label="Website"
                actions={
                  <>
                    {canLaunchUri(uri) && (
                      <IconButton
                        label="Launch"
                        onClick={() => void openExternalUrl(uri).catch((error) => appStore.getState().toast(errorText(error), "error"))}
                      >
                        <LaunchIcon className="size-[18px]" />
                      </IconButton>
                    )}
                    <CopyButton value={uri} label="Website" />
                  </>
                }
              >
                <span className="break-all">{uri}</span>
              </FieldRow>
            ))}
          </Section>
        )}
      </>
    );
  }
  if (item.type === CipherKind.Card && card) {
    return (
      <Section title="Card details">
        {card.cardholderName && <CopyRow label="Cardholder name" value={card.cardholderName} />}
        {card.brand && <FieldRow label="Brand">{card.brand}</FieldRow>}
        {/* Card secrets can always be shown: viewPassword covers passwords only. */}
        {card.number && <SecretFieldRow label="Number" value={card.number} colored={false} />}
        {(card.expMonth || card.expYear) && <FieldRow label="Expiration">{formatExpiration(card.expMonth, card.expYear)}</FieldRow>}
        {card.code && <SecretFieldRow label="Security code" value={card.code} colored={false} />}
      </Section>
    );
  }
  if (item.type === CipherKind.Identity && identity) {
    const name = [identity.title, identity.firstName, identity.middleName, identity.lastName].filter(Boolean).join(" ");
    const hasAddress = identity.address1 || identity.city || identity.country;
    const address = [
      identity.address1,
      identity.address2,
      identity.address3,
      [identity.city, identity.state, identity.postalCode].filter(Boolean).join(", "),
      identity.country,
    ]
      .filter(Boolean)
      .join("\n");
    return (
      <>
        <Section title="Personal details">
          {name && <CopyRow label="Name" value={name} />}
          {IDENTITY_DETAIL_FIELDS.map(([key, label]) => identity[key] && <CopyRow key={key} label={label} value={identity[key]} />)}
        </Section>
        {hasAddress && (
          <Section title="Address">
            <FieldRow label="Address" actions={<CopyButton value={address} label="Address" />}>
              <span className="whitespace-pre-line">{address}</span>
            </FieldRow>
          </Section>
        )}
      </>
    );
  }
  if (item.type === CipherKind.SshKey && sshKey) {
    return (
      <Section title="SSH key">
        <SecretFieldRow label="Private key" value={sshKey.privateKey} colored={false} />
        <FieldRow label="Public key" actions={<CopyButton value={sshKey.publicKey} label="Public key" />}>
          <span className="font-mono text-sm break-all">{sshKey.publicKey}</span>
        </FieldRow>
        <FieldRow label="Fingerprint" actions={<CopyButton value={sshKey.keyFingerprint} label="Fingerprint" />}>
          <span className="font-mono text-sm break-all">{sshKey.keyFingerprint}</span>
        </FieldRow>
      </Section>
    );
  }
  return null;
}

function CustomFieldRow({ field, canView }: { field: DecryptedCipher["fields"][number]; canView: boolean }) {
  switch (field.type) {
    case FieldKind.Hidden:
      return <SecretFieldRow label={field.name || "Hidden field"} value={field.value} canView={canView} />;
    case FieldKind.Boolean:
      return (
        <FieldRow label={field.name}>
          {field.value === "true" ? (
            <CheckIcon className="size-5 text-success" aria-label="true" />
          ) : (
            <SquareIcon className="size-5 text-muted" aria-label="false" />
          )}
        </FieldRow>
      );
    case FieldKind.Linked: {
      const target =
        field.linkedId === LinkedFieldTarget.Username
          ? "Username"
          : field.linkedId === LinkedFieldTarget.Password
            ? "Password"
            : `#${field.linkedId}`;
      return <FieldRow label={field.name}>Linked: {target}</FieldRow>;
    }
    default:
      return <CopyRow label={field.name} value={field.value} copyLabel={field.name || "Value"} />;
  }
}
