import { memo, type RefObject, useRef } from "react";
import type { DecryptedCipher } from "../vault_crypto";
import { useRowWindow } from "./useRowWindow";
import { VaultListRow } from "./VaultListRow";

export interface VaultItemListProps {
  items: DecryptedCipher[];
  title: string;
  /** The scroll area the list sits in. */
  area: RefObject<HTMLElement | null>;
  activeId: string | null;
  showOwner: boolean;
  totpView: boolean;
  trash: boolean;
}

/**
 * The rows of the vault list. Memoised, and the owner of its row window: a
 * scroll draws the list alone, and a change of the address that leaves the
 * listed items as they were does not draw it at all.
 */
export const VaultItemList = memo(function VaultItemList({ items, title, area, activeId, showOwner, totpView, trash }: VaultItemListProps) {
  const rowsBox = useRef<HTMLDivElement>(null);
  const drawn = useRowWindow(area, rowsBox, items.length);
  return (
    <div role="list" aria-label={title} data-listed={items.length}>
      {trash && (
        <p className="px-4 py-3 text-sm text-muted">Items that have been in trash more than 30 days will be automatically deleted.</p>
      )}
      <div ref={rowsBox}>
        {drawn.before > 0 && <div aria-hidden="true" style={{ height: drawn.before }} />}
        {items.slice(drawn.start, drawn.end).map((item) => (
          <VaultListRow key={item.id} item={item} active={item.id === activeId} showOwner={showOwner} totpView={totpView} />
        ))}
        {drawn.after > 0 && <div aria-hidden="true" style={{ height: drawn.after }} />}
      </div>
    </div>
  );
});
