import { useEffect, useRef, useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import { appStore } from "../../app_state";
import { publicKeyFromPrivate } from "../../vault_crypto";
import { decryptPrivateKey } from "../../account_flows";
import { Button } from "../../ui_foundation/Button";
import { errorMessage } from "../../ui_foundation/errorMessage";
import { Modal } from "../../ui_foundation/Modal";
import { TextInput } from "../../ui_foundation/TextInput";
import { useBusy } from "../../ui_foundation/useBusy";
import { createOrganization, DEFAULT_COLLECTION_NAME } from "./createOrganization";
import { reportSyncFailure } from "./reportSyncFailure";
import { syncAfterChange } from "./syncAfterChange";

export const NO_ACCOUNT_KEYS_MESSAGE = "Your account keys are not available";

/** The user's own public key, from the private key the vault holds under the user key. */
async function ownPublicKey(): Promise<Uint8Array> {
  const { account, ring } = appStore.getState();
  const encrypted = account?.sync?.head.profile.privateKey || account?.encPrivateKey;
  const privateKey = ring ? await decryptPrivateKey(encrypted, ring.userKey) : null;
  if (!privateKey) throw new Error(NO_ACCOUNT_KEYS_MESSAGE);
  return publicKeyFromPrivate(privateKey);
}

export function NewOrganizationDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [billingEmail, setBillingEmail] = useState("");
  const [collectionName, setCollectionName] = useState(DEFAULT_COLLECTION_NAME);
  const [busy, runBusy] = useBusy();
  const nameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setName("");
    setBillingEmail(appStore.getState().account?.email ?? "");
    setCollectionName(DEFAULT_COLLECTION_NAME);
    nameField.current?.focus();
  }, [open]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const { toast } = appStore.getState();
    if (name.trim() === "") {
      toast("Organization name is required", "error");
      return;
    }
    void runBusy(async () => {
      let created: { id: string };
      try {
        created = await createOrganization({
          name: name.trim(),
          billingEmail: billingEmail.trim(),
          collectionName: collectionName.trim(),
          ownPublicKey: await ownPublicKey(),
        });
      } catch (error) {
        toast(errorMessage(error, "Could not create organization"), "error");
        return;
      }
      // The new organisation and its key arrive with the sync; a failed sync is its own news.
      const failure = await syncAfterChange().then(
        () => null,
        (error: unknown) => ({ error }),
      );
      toast("Organization created");
      if (failure) reportSyncFailure(failure.error);
      onClose();
      navigate(`/settings/organizations/${created.id}`);
    });
  };

  return (
    <Modal open={open} onClose={onClose} title="New organization">
      <form onSubmit={submit} className="flex flex-col gap-4">
        <p className="text-sm text-muted">
          Organizations are shared vaults. Invite your team and share logins, cards and notes through collections.
        </p>
        <TextInput
          ref={nameField}
          label="Organization name"
          placeholder="e.g. Acme Inc."
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <TextInput label="Billing email" type="email" value={billingEmail} onChange={(e) => setBillingEmail(e.target.value)} />
        <TextInput
          label="First collection"
          value={collectionName}
          onChange={(e) => setCollectionName(e.target.value)}
          hint="Collections group shared items. You can add more later."
        />
        <div className="flex justify-end gap-2">
          <Button variant="secondary" type="button" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" loading={busy}>
            Create organization
          </Button>
        </div>
      </form>
    </Modal>
  );
}
