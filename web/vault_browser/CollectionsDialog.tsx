import { useEffect, useMemo, useState } from "react";
import { Button, Checkbox, errorMessage, Modal, useAppState } from "../ui_foundation";
import type { ItemDialogProps } from "./PasswordHistoryDialog";

export function CollectionsDialog({ item, open, onClose }: ItemDialogProps) {
  const toast = useAppState((state) => state.toast);
  const updateCollections = useAppState((state) => state.updateCollections);
  const collections = useAppState((s) => s.vault.collections);
  const offered = useMemo(
    () => collections.filter((c) => c.organizationId === item.organizationId && !c.readOnly),
    [collections, item.organizationId],
  );
  const [selected, setSelected] = useState<string[]>(item.collectionIds);
  const [saving, setSaving] = useState(false);
  // Ids of read-only collections stay selected although they are not offered.
  const idsKey = item.collectionIds.join("\n");
  useEffect(() => {
    if (open) setSelected(item.collectionIds);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- idsKey stands for the item's ids by value, so a new but equal list keeps the ticks.
  }, [open, idsKey]);

  const toggle = (id: string, on: boolean) =>
    setSelected((now) => (on ? [...now.filter((x) => x !== id), id] : now.filter((x) => x !== id)));

  const save = async () => {
    if (selected.length === 0) {
      toast("Select at least one collection", "error");
      return;
    }
    setSaving(true);
    try {
      await updateCollections(item, selected);
      toast("Item updated");
      onClose();
    } catch (error) {
      toast(errorMessage(error), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="Collections"
      onSubmit={() => void save()}
      footer={
        <Button type="submit" loading={saving}>
          Save
        </Button>
      }
    >
      <div className="flex flex-col">
        {offered.map((c) => (
          <Checkbox key={c.id} label={c.name} checked={selected.includes(c.id)} onChange={(on) => toggle(c.id, on)} />
        ))}
      </div>
    </Modal>
  );
}
