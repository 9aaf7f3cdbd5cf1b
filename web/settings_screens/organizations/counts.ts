/** "1 item", "0 items", "2 collections": the noun is singular only for exactly one. */
export function countOf(n: number, noun: string): string {
  return `${n} ${n === 1 ? noun : noun + "s"}`;
}

/** Live items (not in the trash) by owner: "" for the personal vault, else the organisation id. */
export function liveItemCounts(items: ReadonlyArray<{ organizationId?: string | null; deletedDate?: string | null }>): Map<string, number> {
  const counts = new Map<string, number>();
  for (const item of items) {
    if (item.deletedDate) continue;
    const owner = item.organizationId ?? "";
    counts.set(owner, (counts.get(owner) ?? 0) + 1);
  }
  return counts;
}
