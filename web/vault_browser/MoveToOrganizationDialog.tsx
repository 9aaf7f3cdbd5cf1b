import { useState } from "react";
import { Button, Checkbox, errorMessage, Modal, Select, useAppState } from "../ui_foundation";
import type { ItemDialogProps } from "./PasswordHistoryDialog";

// The choice lives in this component, which stays mounted while the item is shown,
// so closing and reopening the dialog keeps it.
export function MoveToOrganizationDialog({ item, open, onClose }: ItemDialogProps) {
  const moveToOrganization = useAppState((state) => state.moveToOrganization);
  const toast = useAppState((state) => state.toast);
  const organizations = useAppState((s) => s.vault.organizations);
  const collections = useAppState((s) => s.vault.collections);
  const [chosen, setChosen] = useState<string | null>(null);
  const [ticked, setTicked] = useState<string[]>([]);
  const [moving, setMoving] = useState(false);
  const orgId = chosen ?? organizations[0]?.id ?? "";
  const org = organizations.find((o) => o.id === orgId);
  const writable = collections.filter((c) => c.organizationId === orgId && !c.readOnly);

  const choose = (id: string) => {
    setChosen(id);
    setTicked([]);
  };

  const move = async () => {
    if (!org) return;
    if (ticked.length === 0) {
      toast("Select at least one collection", "error");
      return;
    }
    setMoving(true);
    try {
      await moveToOrganization(item, org.id, ticked);
      toast(`${item.name} moved to ${org.name}`);
      onClose();
    } catch (error) {
      toast(errorMessage(error), "error");
    } finally {
      setMoving(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Move to organization"
      onSubmit={() => void move()}
      footer={
        <Button type="submit" loading={moving} disabled={!org}>
          Move
        </Button>
      }
    >
      {organizations.length === 0 ? (
        <p className="text-sm text-muted">
          You don't belong to any organizations. Organizations allow you to securely share items with other users.
        </p>
      ) : (
        <>
          <p className="text-sm text-muted">
            Choose an organization that you wish to move this item to. Moving to an organization transfers ownership of the item to that
            organization.
          </p>
          <Select label="Organization" value={orgId} onChange={(event) => choose(event.target.value)}>
            {organizations.map((o) => (
              <option key={o.id} value={o.id}>
                {o.name}
              </option>
            ))}
          </Select>
          <div className="flex flex-col gap-1">
            <span className="text-sm font-semibold">Collections</span>
            {writable.length === 0 ? (
              <p className="text-sm text-muted">No collections to list.</p>
            ) : (
              writable.map((c) => (
                <Checkbox
                  key={c.id}
                  label={c.name}
                  checked={ticked.includes(c.id)}
                  onChange={(on) => setTicked((now) => (on ? [...now, c.id] : now.filter((x) => x !== c.id)))}
                />
              ))
            )}
          </div>
        </>
      )}
    </Modal>
  );
}
