import { useState } from "react";
import { TIMEOUT_NEVER, useBiometricStatus } from "../app_state";
import {
  Callout,
  confirmDialog,
  Divider,
  errorMessage,
  FingerprintIcon,
  KeyIcon,
  ListRow,
  LockIcon,
  LogOutIcon,
  requestLock,
  Section,
  ToggleRow,
  useAppState,
} from "../ui_foundation";
import { ExternalLinkIcon, ShieldIcon } from "./icons";
import { SettingsSelect } from "./SettingsSelect";
import { useOutsideLinks } from "./webVault";
import { capitalized, TIMEOUT_ACTION_OPTIONS, VAULT_TIMEOUT_OPTIONS } from "./settingsOptions";

export type SecurityDialog = "fingerprint" | "pin" | "masterPassword";

function BiometricRow() {
  const status = useBiometricStatus();
  const enabled = useAppState((state) => !!state.account?.biometricUnlock);
  const setBiometricUnlock = useAppState((state) => state.setBiometricUnlock);
  const toast = useAppState((state) => state.toast);
  const [busy, setBusy] = useState(false);
  if (!status?.available) return null;

  const change = async (on: boolean) => {
    setBusy(true);
    try {
      await setBiometricUnlock(on);
      toast(`${capitalized(status.label)} unlock ${on ? "enabled" : "disabled"}`);
    } catch (error) {
      toast(errorMessage(error), "error");
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <ToggleRow
        label={`Unlock with ${status.label}`}
        description="Use biometrics instead of your master password on this device."
        checked={enabled}
        disabled={busy}
        onChange={(on) => void change(on)}
      />
      <Divider />
    </>
  );
}

function PinRow({ onSetPin }: { onSetPin: () => void }) {
  const canUnlockWithPin = useAppState((state) => state.canUnlockWithPin());
  const setPin = useAppState((state) => state.setPin);
  const toast = useAppState((state) => state.toast);
  const change = async (on: boolean) => {
    // The row turns on only once the dialog has set a PIN.
    if (on) return onSetPin();
    try {
      await setPin(null);
      toast("PIN unlock disabled");
    } catch (error) {
      toast(errorMessage(error), "error");
    }
  };
  return <ToggleRow label="Unlock with PIN" checked={canUnlockWithPin} onChange={(on) => void change(on)} />;
}

async function logOut(logout: () => void) {
  const confirmed = await confirmDialog({ title: "Log out", body: "Are you sure you want to log out?", confirmLabel: "Log out" });
  if (confirmed) logout();
}

export function AccountSecuritySection({ onOpen }: { onOpen: (dialog: SecurityDialog) => void }) {
  const vaultTimeout = useAppState((state) => state.settings.vaultTimeout);
  const timeoutAction = useAppState((state) => state.settings.timeoutAction);
  const update = useAppState((state) => state.updateSettings);
  const logout = useAppState((state) => state.logout);
  const { openInWebVault } = useOutsideLinks();

  return (
    <Section title="Account security">
      <BiometricRow />
      <PinRow onSetPin={() => onOpen("pin")} />
      <Divider />
      <SettingsSelect
        label="Vault timeout"
        options={VAULT_TIMEOUT_OPTIONS}
        value={vaultTimeout}
        onChange={(value) => update({ vaultTimeout: value })}
      />
      {vaultTimeout === TIMEOUT_NEVER && (
        <div className="px-4 pb-3">
          <Callout tone="warning">
            Setting your vault timeout to "Never" keeps your encryption key on this device. Make sure your device is adequately protected.
          </Callout>
        </div>
      )}
      <SettingsSelect
        label="Vault timeout action"
        options={TIMEOUT_ACTION_OPTIONS}
        value={timeoutAction}
        onChange={(value) => update({ timeoutAction: value })}
      />
      <Divider />
      <ListRow
        icon={<FingerprintIcon className="size-5" />}
        title="Account fingerprint phrase"
        chevron
        onClick={() => onOpen("fingerprint")}
      />
      <ListRow icon={<KeyIcon className="size-5" />} title="Change master password" chevron onClick={() => onOpen("masterPassword")} />
      <ListRow
        icon={<ShieldIcon className="size-5" />}
        title="Two-step login"
        subtitle="Manage in the web vault"
        end={<ExternalLinkIcon aria-hidden="true" className="size-4 shrink-0 text-muted" />}
        onClick={() => openInWebVault("/#/settings/security/two-factor")}
      />
      <ListRow icon={<LockIcon className="size-5" />} title="Lock now" onClick={() => requestLock()} />
      <ListRow icon={<LogOutIcon className="size-5" />} title="Log out" danger onClick={() => void logOut(logout)} />
    </Section>
  );
}
