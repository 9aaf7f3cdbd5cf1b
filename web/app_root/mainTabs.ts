import { GeneratorIcon, type Icon, SendIcon, SettingsIcon, VaultIcon } from "../ui_foundation";

export interface MainTab {
  to: string;
  label: string;
  icon: Icon;
}

export const MAIN_TABS: readonly MainTab[] = [
  { to: "/vault", label: "Vault", icon: VaultIcon },
  { to: "/send", label: "Send", icon: SendIcon },
  { to: "/generator", label: "Generator", icon: GeneratorIcon },
  { to: "/settings", label: "Settings", icon: SettingsIcon },
];

// The bottom tab bar shows only on the four section roots.
export function isRootTabPath(path: string): boolean {
  const trimmed = path.endsWith("/") ? path.slice(0, -1) : path;
  return MAIN_TABS.some((tab) => tab.to === trimmed);
}

// A tab stays active on every path below it (an item keeps "Vault" active).
export function isTabActive(tab: MainTab, path: string): boolean {
  const lower = path.toLowerCase();
  return lower === tab.to || lower.startsWith(tab.to + "/");
}
