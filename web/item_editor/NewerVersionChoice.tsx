import { appStore, syncedAfterChange } from "../app_state";
import { Button, useAppState, useBusy } from "../ui_foundation";
import { type DecryptedCipher, overNewerVersion } from "../vault_crypto";
import { NEWER_VERSION_CHOICE, NEWER_VERSION_FAILED_MESSAGE } from "./itemFormRules";

export interface NewerVersionChoiceProps {
  /** The item as typed. */
  item: DecryptedCipher;
  /** The item as the edit began. */
  initial: DecryptedCipher;
  saving: boolean;
  showError: (message: string) => void;
  /** Starts the form afresh from the stored item. */
  onRestart: () => void;
  /** Saves over the newer version with the copy `over` makes. */
  onSaveOver: (over: () => Promise<DecryptedCipher | null>) => Promise<void>;
}

/** What the user may do once another version of the item was stored after this edit began; the typing is dropped only here. */
export function NewerVersionChoice({ item, initial, saving, showError, onRestart, onSaveOver }: NewerVersionChoiceProps) {
  const toast = useAppState((s) => s.toast);
  const [loading, runLoad] = useBusy();

  /** The version the server holds now, as a sync begun after the refusal brings it; null when none came (a failed sync is told by the store). */
  const newerVersion = async (): Promise<DecryptedCipher | null> => {
    const newer = (await syncedAfterChange()) ? appStore.getState().vault.ciphers.find((stored) => stored.id === item.id) : undefined;
    if (newer && newer.revisionDate !== item.revisionDate) return newer;
    showError(NEWER_VERSION_FAILED_MESSAGE);
    return null;
  };

  const loadNewer = () =>
    runLoad(async () => {
      if (!(await newerVersion())) return;
      toast("Newer version loaded");
      onRestart();
    });

  const saveMine = () =>
    onSaveOver(async () => {
      const newer = await newerVersion();
      return newer && overNewerVersion(item, initial, newer);
    });

  return (
    <div className="mt-3 flex flex-col gap-3">
      <p>{NEWER_VERSION_CHOICE}</p>
      <div className="flex flex-wrap gap-2">
        <Button type="button" size="sm" variant="secondary" loading={loading} disabled={saving} onClick={() => void loadNewer()}>
          Load newer version
        </Button>
        <Button type="button" size="sm" loading={saving} disabled={loading} onClick={() => void saveMine()}>
          Save my version
        </Button>
      </div>
    </div>
  );
}
