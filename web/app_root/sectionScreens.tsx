// The unlocked sections' screens, each built in its own folder; the routes
// take them from here. They load on their own, after the first screen: the
// login and lock screens paint without parsing them, and `preloadSectionScreens`
// fetches them while the user types the password.
import { type ComponentType, lazy, useState } from "react";

const importExport = () => import("../import_export");
const itemEditor = () => import("../item_editor");
const sendScreens = () => import("../send_screens");
const settingsScreens = () => import("../settings_screens");
const health = () => import("../settings_screens/health");
const organizations = () => import("../settings_screens/organizations");
const vaultBrowser = () => import("../vault_browser");

const takers: Array<() => Promise<unknown>> = [];
const loading = new Map<() => Promise<unknown>, Promise<unknown>>();

/** A section's code, asked for once by all its screens; a failed load is asked for again next time. */
function loaded<M>(load: () => Promise<M>): Promise<M> {
  let pending = loading.get(load) as Promise<M> | undefined;
  if (!pending) {
    pending = load();
    loading.set(load, pending);
    pending.catch(() => loading.delete(load));
  }
  return pending;
}

/**
 * A screen whose code is loaded shows at once. A lazy one waits a turn even
 * then, with its place empty, and React holds back what comes after an empty
 * place for 300 ms: the vault's screen came that much after the log-in.
 */
function screen<M, P extends object>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>): ComponentType<P> {
  let taken: ComponentType<P> | null = null;
  const take = () => loaded(load).then((module) => (taken ??= pick(module)));
  takers.push(take);
  const Waiting = lazy(async () => ({ default: await take() }));
  return function SectionScreen(props: P) {
    // One kind for as long as it is shown: a change would start the screen afresh.
    const [Shown] = useState<ComponentType<P>>(() => taken ?? Waiting);
    return <Shown {...props} />;
  };
}

export const ItemViewScreen = screen(vaultBrowser, (m) => m.ItemViewScreen);
export const VaultScreen = screen(vaultBrowser, (m) => m.VaultScreen);
export const ExportVaultScreen = screen(importExport, (m) => m.ExportVaultScreen);
export const ImportItemsScreen = screen(importExport, (m) => m.ImportItemsScreen);
export const GeneratorScreen = screen(itemEditor, (m) => m.GeneratorScreen);
export const ItemEditScreen = screen(itemEditor, (m) => m.ItemEditScreen);
export const SendEditScreen = screen(sendScreens, (m) => m.SendEditScreen);
export const SendListScreen = screen(sendScreens, (m) => m.SendListScreen);
export const FoldersScreen = screen(settingsScreens, (m) => m.FoldersScreen);
export const SettingsScreen = screen(settingsScreens, (m) => m.SettingsScreen);
export const VaultHealthScreen = screen(health, (m) => m.VaultHealthScreen);
export const OrganizationDetailScreen = screen(organizations, (m) => m.OrganizationDetailScreen);
export const OrganizationsScreen = screen(organizations, (m) => m.OrganizationsScreen);

/** Loads every section's code, the vault's first; a failed load is tried again when its screen first shows. */
export function preloadSectionScreens(): Promise<unknown> {
  return Promise.all(takers.map((take) => take().catch(() => {})));
}
