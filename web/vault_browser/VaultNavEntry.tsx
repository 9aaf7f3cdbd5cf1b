import type { ReactNode } from "react";
import { joinClasses } from "../ui_foundation";
import { BuildingIcon, LayersIcon, MyVaultIcon } from "./icons";
import { ICON_CLASS, type VaultNav } from "./vaultNav";

export interface VaultNavEntryProps {
  icon: ReactNode;
  label: ReactNode;
  detail?: ReactNode;
  count?: number;
  active?: boolean;
  onClick: () => void;
  /** "home": the vault home's card rows; "sidebar": the wide window's sidebar. */
  look: "home" | "sidebar";
  /** In the sidebar's grid: the entry's key there, and whether it holds the grid's Tab stop. */
  stopKey?: string;
  tabStop?: boolean;
}

export function VaultNavEntry({ icon, label, detail, count, active, onClick, look, stopKey, tabStop }: VaultNavEntryProps) {
  const home = look === "home";
  return (
    <button
      type="button"
      onClick={onClick}
      data-stop-key={stopKey}
      tabIndex={stopKey === undefined ? undefined : tabStop ? 0 : -1}
      aria-current={active || undefined}
      className={joinClasses(
        "flex w-full items-center gap-3 text-left transition-colors",
        home
          ? "min-h-13 border-b border-line/60 px-4 py-2 last:border-b-0 hover:bg-surface-2"
          : "min-h-9 rounded-lg px-3 py-1.5 text-sm hover:bg-surface-2 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-primary",
        active ? "bg-primary-soft font-bold text-primary" : "text-fg",
      )}
    >
      <span className={joinClasses("flex shrink-0 items-center", active ? "text-primary" : "text-muted")}>{icon}</span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate">{label}</span>
        {detail && <span className="truncate text-xs text-muted">{detail}</span>}
      </span>
      {count !== undefined && <span className="shrink-0 text-xs text-muted tabular-nums">{count}</span>}
    </button>
  );
}

/** The small upper-case heading of a group of the sidebar's entries: a header row of its grid. */
export function VaultNavHeading({ children, end }: { children: ReactNode; end?: ReactNode }) {
  return (
    <div role="row" className="flex min-h-6 items-center justify-between gap-2 px-1">
      <h3
        role="columnheader"
        className="flex min-w-0 items-center gap-1 truncate font-mono text-xs font-semibold tracking-wide text-eyebrow uppercase"
      >
        {children}
      </h3>
      {end && <div role="gridcell">{end}</div>}
    </div>
  );
}

export type VaultNavEntryData = Omit<VaultNavEntryProps, "look" | "stopKey" | "tabStop"> & { key: string };

/** The scope entries: "All vaults" (sidebar only), "My vault", then each organisation, with their counts. */
export function vaultScopeEntries({ vault, scope, counts, setScope }: VaultNav, look: "home" | "sidebar"): VaultNavEntryData[] {
  const sidebar = look === "sidebar";
  const scopes: [string, ReactNode, ReactNode][] = [
    ...(sidebar ? [["all", <LayersIcon className={ICON_CLASS} />, "All vaults"] as [string, ReactNode, ReactNode]] : []),
    ["mine", <MyVaultIcon className={ICON_CLASS} />, "My vault"],
    ...vault.organizations.map((org): [string, ReactNode, ReactNode] => [org.id, <BuildingIcon className={ICON_CLASS} />, org.name]),
  ];
  return scopes.map(([key, icon, label]) => ({
    key: `v:${key}`,
    icon,
    label,
    count: counts.scopes.get(key) ?? 0,
    active: sidebar && scope === key,
    onClick: () => setScope(key),
  }));
}
