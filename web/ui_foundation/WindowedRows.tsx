import { type ReactNode, type RefObject, useLayoutEffect, useRef } from "react";
import { joinClasses } from "./joinClasses";
import { type RowRange, rowPieces, useRowWindow } from "./useRowWindow";

export interface WindowedRowsProps {
  /** The scroll area the rows sit in; the nearest one around them unless given. */
  area?: RefObject<HTMLElement | null>;
  count: number;
  /** Draws row `index`; each is one element matching `rowSelector` among its siblings. */
  row(index: number): ReactNode;
  rowSelector: string;
  /** The row the keyboard stands on, drawn wherever it is; -1 for none. */
  keep?: number;
  className?: string;
}

/**
 * A list drawn only near the visible part of its scroll area once it is long,
 * as the vault list draws its rows: a server's hundred thousand folders lay
 * out as few rows as a handful would.
 */
export function WindowedRows({ area, count, row, rowSelector, keep = -1, className }: WindowedRowsProps) {
  const box = useRef<HTMLDivElement>(null);
  const around = useRef<HTMLElement | null>(null);
  // Before the window's own effects, which measure in it.
  useLayoutEffect(() => {
    if (!area) around.current = box.current?.closest<HTMLElement>(".scroll-area") ?? null;
  });
  const drawn = useRowWindow(area ?? around, box, count, rowSelector);
  return (
    <div ref={box} className={joinClasses("flex flex-col", className)}>
      {drawnRows(drawn, keep, count, row)}
    </div>
  );
}

/** What a windowed list draws: the rows of `drawn` and row `keep`, with blank space of their height for the rest. */
export function drawnRows(
  drawn: RowRange & { rowHeight: number },
  keep: number,
  count: number,
  row: (index: number) => ReactNode,
): ReactNode[] {
  return rowPieces(drawn, keep, count, drawn.rowHeight).flatMap((piece, at): ReactNode[] =>
    "gap" in piece
      ? [<div key={`gap-${at}`} aria-hidden="true" style={{ height: piece.gap }} />]
      : Array.from({ length: piece.to - piece.from }, (_, i) => row(piece.from + i)),
  );
}
