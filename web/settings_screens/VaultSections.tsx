import { Divider, formatDateTime, ListRow, Section, SyncIcon, ToggleRow, useAppState } from "../ui_foundation";
import { SettingsSelect } from "./SettingsSelect";
import { CLEAR_CLIPBOARD_OPTIONS, THEME_OPTIONS, URI_MATCH_OPTIONS } from "./settingsOptions";

export function VaultSection() {
  const lastSync = useAppState((state) => state.account?.lastSync);
  const syncing = useAppState((state) => state.syncing);
  const sync = useAppState((state) => state.sync);
  return (
    <Section title="Vault">
      <ListRow
        title="Vaults & organizations"
        subtitle="Your personal vault and shared company vaults"
        to="/settings/organizations"
        chevron
      />
      <ListRow title="Folders" to="/settings/folders" chevron />
      <ListRow title="Vault health reports" subtitle="Weak, reused and exposed passwords" to="/settings/health" chevron />
      <ListRow title="Export vault" to="/settings/export" chevron />
      <ListRow title="Import items" to="/settings/import" chevron />
      <ListRow
        icon={<SyncIcon data-busy={syncing ? "" : undefined} className="size-5" />}
        title="Sync vault now"
        subtitle={lastSync ? `Last sync: ${formatDateTime(lastSync)}` : "Never synced"}
        // The sync shows its own toasts; a second press while one runs does nothing more.
        onClick={() => void sync().catch(() => {})}
      />
    </Section>
  );
}

export function AppearanceSection() {
  const theme = useAppState((state) => state.settings.theme);
  const showIcons = useAppState((state) => state.settings.showIcons);
  const showTotpOnList = useAppState((state) => state.settings.showTotpOnList);
  const update = useAppState((state) => state.updateSettings);
  return (
    <Section title="Appearance">
      <SettingsSelect label="Theme" options={THEME_OPTIONS} value={theme} onChange={(value) => update({ theme: value })} />
      <Divider />
      <ToggleRow
        label="Show website icons"
        description="Show a recognizable image next to each login."
        checked={showIcons}
        onChange={(checked) => update({ showIcons: checked })}
      />
      <ToggleRow
        label="Show verification codes in list"
        checked={showTotpOnList}
        onChange={(checked) => update({ showTotpOnList: checked })}
      />
    </Section>
  );
}

export function OtherSection() {
  const clearClipboard = useAppState((state) => state.settings.clearClipboard);
  const defaultUriMatch = useAppState((state) => state.settings.defaultUriMatch);
  const update = useAppState((state) => state.updateSettings);
  return (
    <Section title="Other">
      <SettingsSelect
        label="Clear clipboard"
        options={CLEAR_CLIPBOARD_OPTIONS}
        value={clearClipboard}
        onChange={(value) => update({ clearClipboard: value })}
      />
      <SettingsSelect
        label="Default URI match detection"
        options={URI_MATCH_OPTIONS}
        value={defaultUriMatch}
        onChange={(value) => update({ defaultUriMatch: value })}
      />
    </Section>
  );
}
