import { type FormEvent, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { Button } from "../ui_foundation/Button";
import { Callout } from "../ui_foundation/Callout";
import { errorMessage } from "../ui_foundation/errorMessage";
import { Page, PageContent, PageHeader } from "../ui_foundation/Page";
import { Divider, Section, SectionBody } from "../ui_foundation/Section";
import { TextArea } from "../ui_foundation/TextArea";
import { UnsavedChangesGuard } from "../ui_foundation/UnsavedChangesGuard";
import { ToggleRow } from "../ui_foundation/ToggleRow";
import { useAppState } from "../ui_foundation/useAppState";
import { itemTypeInfo, useItemActions, VAULT_LIST_KEYS } from "../vault_browser";
import { CipherKind, type DecryptedCipher, RepromptMode } from "../vault_crypto";
import { CardEditSection } from "./CardEditSection";
import { CustomFieldsEdit } from "./CustomFieldsEdit";
import { TrashIcon } from "./icons";
import { IdentityEditSections } from "./IdentityEditSections";
import { ItemDetailsEdit } from "./ItemDetailsEdit";
import {
  backTarget,
  COLLECTIONS_FAILED_PREFIX,
  collectionsChanged,
  initialWorkingCopy,
  type NewItemQuery,
  SAVE_FAILED_MESSAGE,
  savedItemPath,
  validationError,
} from "./itemFormRules";
import { LoginEditSections } from "./LoginEditSections";
import { SshKeyEditSection } from "./SshKeyEditSection";

const FORM_ID = "item-form";

export interface ItemEditFormProps {
  /** The stored item being edited; none for a new item or a clone. */
  edited: DecryptedCipher | null;
  query: NewItemQuery;
}

/** Works on a private copy of the item; nothing is written until the store saves it. */
export function ItemEditForm({ edited, query }: ItemEditFormProps) {
  const navigate = useNavigate();
  const { search } = useLocation();
  const vault = useAppState((s) => s.vault);
  const defaultUriMatch = useAppState((s) => s.settings.defaultUriMatch ?? null);
  const saveCipher = useAppState((s) => s.saveCipher);
  const updateCollections = useAppState((s) => s.updateCollections);
  const toast = useAppState((s) => s.toast);
  const actions = useItemActions();
  const [initial] = useState(() => initialWorkingCopy(edited, vault, query, defaultUriMatch));
  const [item, setItem] = useState(initial.cipher);
  const [collectionIds, setCollectionIds] = useState(initial.collectionIds);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const isNew = !edited;
  const back = backTarget(edited, search);

  const patch = (change: Partial<DecryptedCipher>) => setItem((current) => ({ ...current, ...change }));
  const patchDetails =
    <K extends "login" | "card" | "identity" | "sshKey">(key: K) =>
    (change: Partial<NonNullable<DecryptedCipher[K]>>) =>
      setItem((current) => ({ ...current, [key]: { ...current[key], ...change } }));

  // Set before the form's own ways out (saved, cancelled, deleted), which ask nothing.
  const leaving = useRef(false);
  const unsaved = () =>
    !leaving.current &&
    (JSON.stringify(item) !== JSON.stringify(initial.cipher) || JSON.stringify(collectionIds) !== JSON.stringify(initial.collectionIds));
  const leave = (path: string, options?: { replace: boolean }) => {
    leaving.current = true;
    navigate(path, options);
  };

  /** The saved item, or null when refused (the reason is shown). */
  const save = async (): Promise<DecryptedCipher | null> => {
    if (saving) return null;
    setError(null);
    const refusal = validationError(item, isNew, collectionIds);
    if (refusal) {
      setError(refusal);
      return null;
    }
    setSaving(true);
    try {
      let saved: DecryptedCipher;
      try {
        saved = await saveCipher({ ...item, name: item.name.trim() }, collectionIds);
      } catch (failure) {
        setError(errorMessage(failure, SAVE_FAILED_MESSAGE));
        return null;
      }
      if (collectionsChanged(edited, item, collectionIds)) {
        try {
          await updateCollections(saved, collectionIds);
        } catch (failure) {
          // The item itself is stored: the next save starts from it, so it is not refused as out of date.
          setItem(structuredClone(saved));
          setError(COLLECTIONS_FAILED_PREFIX + errorMessage(failure, SAVE_FAILED_MESSAGE));
          return null;
        }
      }
      toast(isNew ? "Item added" : "Item saved");
      leaving.current = true;
      return saved;
    } finally {
      setSaving(false);
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const saved = await save();
    if (saved) leave(savedItemPath(saved.id, search), { replace: true });
  };

  // A delete that goes through leaves without asking; a cancelled one keeps guarding.
  const deleteItem = async (stored: DecryptedCipher) => {
    leaving.current = true;
    try {
      await actions.remove(stored, true);
    } finally {
      leaving.current = false;
    }
  };

  const kind = itemTypeInfo(item.type)?.lower ?? "item";
  const { login, card, identity, sshKey } = item;
  return (
    <Page>
      <PageHeader
        title={`${isNew ? "New" : "Edit"} ${kind}`}
        back={back}
        actions={
          <Button size="sm" type="submit" form={FORM_ID} loading={saving}>
            Save
          </Button>
        }
      />
      {/* Searching the list beside the form leaves the form open, so it is no leaving. */}
      <UnsavedChangesGuard unsaved={unsaved} onSave={async () => (await save()) !== null} pageKeys={VAULT_LIST_KEYS} />
      <PageContent>
        <form id={FORM_ID} noValidate onSubmit={(event) => void submit(event)} className="flex flex-col gap-5">
          {error && <Callout tone="danger">{error}</Callout>}
          <ItemDetailsEdit
            item={item}
            isNew={isNew}
            collectionIds={collectionIds}
            onChange={patch}
            onCollectionsChange={setCollectionIds}
          />
          {item.type === CipherKind.Login && login && <LoginEditSections item={item} login={login} onChange={patchDetails("login")} />}
          {item.type === CipherKind.Card && card && <CardEditSection card={card} onChange={patchDetails("card")} />}
          {item.type === CipherKind.Identity && identity && (
            <IdentityEditSections identity={identity} onChange={patchDetails("identity")} />
          )}
          {item.type === CipherKind.SshKey && sshKey && <SshKeyEditSection sshKey={sshKey} onChange={patchDetails("sshKey")} />}
          <Section title="Additional options">
            <SectionBody>
              <TextArea
                label="Notes"
                rows={item.type === CipherKind.SecureNote ? 8 : 4}
                value={item.notes}
                onChange={(event) => patch({ notes: event.target.value })}
              />
            </SectionBody>
            <Divider />
            <ToggleRow
              label="Master password re-prompt"
              description="Require your master password to view, edit, or copy sensitive data."
              checked={item.reprompt === RepromptMode.Password}
              onChange={(on) => patch({ reprompt: on ? RepromptMode.Password : RepromptMode.None })}
            />
          </Section>
          <CustomFieldsEdit
            fields={item.fields}
            isLogin={item.type === CipherKind.Login}
            canView={item.viewPassword}
            onChange={(fields) => patch({ fields })}
          />
          <div className="flex items-center gap-2">
            <Button type="submit" loading={saving}>
              Save
            </Button>
            <Button type="button" variant="secondary" onClick={() => leave(back)}>
              Cancel
            </Button>
            {edited?.edit && (
              <Button type="button" variant="danger" className="ml-auto" onClick={() => void deleteItem(edited)}>
                <TrashIcon className="size-4" /> Delete
              </Button>
            )}
          </div>
        </form>
      </PageContent>
    </Page>
  );
}
