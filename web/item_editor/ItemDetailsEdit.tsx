import { Checkbox, Divider, Section, SectionBody, Select, TextInput, ToggleRow, useAppState } from "../ui_foundation";
import type { DecryptedCipher } from "../vault_crypto";
import { ownerChoices } from "../vault_items";
import { writableCollections } from "./itemFormRules";

export interface ItemDetailsEditProps {
  item: DecryptedCipher;
  isNew: boolean;
  collectionIds: string[];
  onChange: (patch: Partial<DecryptedCipher>) => void;
  onCollectionsChange: (ids: string[]) => void;
}

export function ItemDetailsEdit({ item, isNew, collectionIds, onChange, onCollectionsChange }: ItemDetailsEditProps) {
  const vault = useAppState((s) => s.vault);
  const collections = writableCollections(vault, item.organizationId);
  const showCollections = !!item.organizationId && (isNew || item.edit);
  return (
    <Section title="Item details">
      <SectionBody>
        <TextInput label="Item name (required)" autoFocus value={item.name} onChange={(event) => onChange({ name: event.target.value })} />
        {isNew && vault.organizations.length > 0 && (
          <Select
            label="Owner"
            value={item.organizationId ?? ""}
            onChange={(event) => {
              onChange({ organizationId: event.target.value || null });
              onCollectionsChange([]);
            }}
          >
            {ownerChoices(vault.organizations).map((owner) => (
              <option key={owner.value} value={owner.value}>
                {owner.label}
              </option>
            ))}
          </Select>
        )}
        {showCollections && (
          <div className="flex flex-col gap-1">
            <p className="text-[13px] font-semibold">Collections</p>
            {collections.length === 0 ? (
              <p className="text-sm text-muted">No collections to list.</p>
            ) : (
              collections.map((collection) => (
                <Checkbox
                  key={collection.id}
                  label={collection.name}
                  checked={collectionIds.includes(collection.id)}
                  onChange={(on) =>
                    onCollectionsChange(on ? [...collectionIds, collection.id] : collectionIds.filter((id) => id !== collection.id))
                  }
                />
              ))
            )}
          </div>
        )}
        <Select label="Folder" value={item.folderId ?? ""} onChange={(event) => onChange({ folderId: event.target.value || null })}>
          <option value="">No folder</option>
          {vault.folders.map((folder) => (
            <option key={folder.id} value={folder.id}>
              {folder.name}
            </option>
          ))}
        </Select>
      </SectionBody>
      <Divider />
      <ToggleRow label="Favorite" checked={item.favorite} onChange={(favorite) => onChange({ favorite })} />
    </Section>
  );
}
