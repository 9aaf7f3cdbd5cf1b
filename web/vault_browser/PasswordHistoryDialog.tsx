import { ColoredPassword, CopyButton, FieldRow, formatDateTime, Modal } from "../ui_foundation";
import type { DecryptedCipher } from "../vault_crypto";

export interface ItemDialogProps {
  item: DecryptedCipher;
  open: boolean;
  onClose: () => void;
}

export function PasswordHistoryDialog({ item, open, onClose }: ItemDialogProps) {
  const entries = item.passwordHistory;
  return (
    <Modal open={open} onClose={onClose} title="Password history">
      {entries.length === 0 ? (
        <p className="text-sm text-muted">There are no passwords to list.</p>
      ) : (
        <div className="overflow-hidden rounded-lg border border-line bg-surface">
          {entries.map((entry, index) => (
            <FieldRow
              key={index}
              label={formatDateTime(entry.lastUsedDate)}
              actions={<CopyButton value={entry.password} label="Password" />}
            >
              <ColoredPassword value={entry.password} />
            </FieldRow>
          ))}
        </div>
      )}
    </Modal>
  );
}
