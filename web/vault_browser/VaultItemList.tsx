import { memo, type RefObject, useMemo, useRef } from "react";
import { drawnRows, useRovingGrid, useRowWindow } from "../ui_foundation";
import type { DecryptedCipher } from "../vault_crypto";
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
 * listed items as they were does not draw it at all. The list is one Tab stop
 * whose rows the arrow keys walk; Enter opens the row, Right reaches its buttons.
 */
export const VaultItemList = memo(function VaultItemList({ items, title, area, activeId, showOwner, totpView, trash }: VaultItemListProps) {
  const rowsBox = useRef<HTMLDivElement>(null);
  const keys = useMemo(() => items.map((item) => item.id), [items]);
  const drawn = useRowWindow(area, rowsBox, items.length, "[data-item-id]");
  // Page Up and Page Down move by the rows the scroll area shows.
  const pageRows = () => Math.floor((area.current?.clientHeight ?? 0) / drawn.rowHeight) || undefined;
  const grid = useRovingGrid(keys, activeId, pageRows);
  const row = (index: number) => {
    const item = items[index];
    return (
      <VaultListRow
        key={item.id}
        item={item}
        active={item.id === activeId}
        showOwner={showOwner}
        totpView={totpView}
        tabStop={item.id === grid.current}
        rowIndex={drawn.windowed ? index + 1 : undefined}
      />
    );
  };
  return (
    <>
      {trash && (
        <p className="px-4 py-3 text-sm text-muted">Items that have been in trash more than 30 days will be automatically deleted.</p>
      )}
      <div
        ref={grid.ref}
        role="grid"
        aria-label={title}
        aria-rowcount={drawn.windowed ? items.length : undefined}
        data-listed={items.length}
        onKeyDown={grid.onKeyDown}
        onFocus={grid.onFocus}
      >
        <div ref={rowsBox}>{drawnRows(drawn, grid.currentIndex, items.length, row)}</div>
      </div>
    </>
  );
});
