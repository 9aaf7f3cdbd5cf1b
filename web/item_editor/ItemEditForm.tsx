import { type FormEvent, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { isOutOfDateRefusal, OUT_OF_DATE_MESSAGE } from "../server_api";
import {
  Button,
  errorMessage,
  FormError,
  Page,
  PageContent,
  PageHeader,
  UnsavedChangesGuard,
  useAppState,
  useFormError,
} from "../ui_foundation";
import { itemTypeInfo, useItemActions, VAULT_LIST_KEYS } from "../vault_items";
import { CipherKind, type DecryptedCipher } from "../vault_crypto";
import { AdditionalOptionsEdit } from "./AdditionalOptionsEdit";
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
  withTypedNameTrimmed,
} from "./itemFormRules";
import { LoginEditSections } from "./LoginEditSections";
import { NewerVersionChoice } from "./NewerVersionChoice";
import { SshKeyEditSection } from "./SshKeyEditSection";

const FORM_ID = "item-form";

export interface ItemEditFormProps {
  /** The stored item being edited; none for a new item or a clone. */
  edited: DecryptedCipher | null;
  query: NewItemQuery;
  /** Starts the form afresh from the stored item. */
  onRestart: () => void;
}

/** Works on a private copy of the item; nothing is written until the store saves it. */
export function ItemEditForm({ edited, query, onRestart }: ItemEditFormProps) {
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
  const [error, showError] = useFormError();
  // Another version of the item was stored after this edit began: only the user's choice goes on.
  const [outOfDate, setOutOfDate] = useState(false);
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

  /**
   * The saved item, or null when refused (the reason is shown). `over` makes
   * the copy to save over a newer version; without it an edit that began
   * before the stored version is refused, here or by the server.
   */
  const save = async (over?: () => Promise<DecryptedCipher | null>): Promise<DecryptedCipher | null> => {
    if (saving) return null;
    showError(null);
    const refusal = validationError(item, isNew, collectionIds);
    if (refusal) {
      showError(refusal);
      return null;
    }
    if (!over && edited && edited.revisionDate !== item.revisionDate) {
      // A sync brought the other version already: the server might take this edit over it within its second of grace.
      setOutOfDate(true);
      showError(OUT_OF_DATE_MESSAGE);
      return null;
    }
    setSaving(true);
    try {
      const cipher = over ? await over() : item;
      if (!cipher) return null;
      let saved: DecryptedCipher;
      try {
        saved = await saveCipher(withTypedNameTrimmed(cipher, initial.cipher), collectionIds);
      } catch (failure) {
        if (isOutOfDateRefusal(failure)) setOutOfDate(true);
        showError(errorMessage(failure, SAVE_FAILED_MESSAGE));
        return null;
      }
      if (collectionsChanged(edited, cipher, collectionIds)) {
        try {
          await updateCollections(saved, collectionIds);
        } catch (failure) {
          // The item itself is stored: the next save starts from it, so it is not refused as out of date.
          setItem(structuredClone(saved));
          setOutOfDate(false);
          showError(COLLECTIONS_FAILED_PREFIX + errorMessage(failure, SAVE_FAILED_MESSAGE));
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

  const saveAndShow = async (over?: () => Promise<DecryptedCipher | null>) => {
    const saved = await save(over);
    if (saved) leave(savedItemPath(saved.id, search), { replace: true });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void saveAndShow();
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
      <UnsavedChangesGuard
        unsaved={unsaved}
        onSave={async () => {
          const saved = await save();
          return saved && savedItemPath(saved.id, search);
        }}
        pageKeys={VAULT_LIST_KEYS}
      />
      <PageContent>
        <form id={FORM_ID} noValidate onSubmit={submit} className="flex flex-col gap-5">
          <FormError error={error}>
            {outOfDate && (
              <NewerVersionChoice
                item={item}
                initial={initial.cipher}
                saving={saving}
                showError={showError}
                onRestart={onRestart}
                onSaveOver={saveAndShow}
              />
            )}
          </FormError>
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
          <AdditionalOptionsEdit item={item} onChange={patch} />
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
