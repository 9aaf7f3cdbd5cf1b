import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { DEFAULT_COLLECTION_NAME } from "../../app_state";
import { DialogFooter, errorMessage, Modal, TextInput, useAppState, useBusy } from "../../ui_foundation";

export function NewOrganizationDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const navigate = useNavigate();
  const email = useAppState((state) => state.account?.email ?? "");
  const toast = useAppState((state) => state.toast);
  const createOrganization = useAppState((state) => state.createOrganization);
  const [name, setName] = useState("");
  const [billingEmail, setBillingEmail] = useState("");
  const [collectionName, setCollectionName] = useState(DEFAULT_COLLECTION_NAME);
  const [busy, runBusy] = useBusy();
  const nameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setName("");
    setBillingEmail(email);
    setCollectionName(DEFAULT_COLLECTION_NAME);
    nameField.current?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- each opening starts from the account's address; a sync meanwhile leaves the fields
  }, [open]);

  const submit = () => {
    if (name.trim() === "") {
      toast("Organization name is required", "error");
      return;
    }
    void runBusy(async () => {
      let id: string;
      try {
        // The store tells of the creation, and of a failed sync after it.
        id = await createOrganization({ name: name.trim(), billingEmail: billingEmail.trim(), collectionName: collectionName.trim() });
      } catch (error) {
        toast(errorMessage(error, "Could not create organization"), "error");
        return;
      }
      onClose();
      navigate(`/settings/organizations/${id}`);
    });
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="New organization"
      onSubmit={submit}
      footer={<DialogFooter onCancel={onClose} submitLabel="Create organization" busy={busy} />}
    >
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
    </Modal>
  );
}
