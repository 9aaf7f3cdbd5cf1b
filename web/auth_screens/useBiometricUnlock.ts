import { useEffect, useRef, useState } from "react";
import { useBiometricStatus } from "../app_state";
import { errorMessage, useAppState } from "../ui_foundation";

export interface BiometricUnlock {
  /** Offered for this account on this machine; then `label` names the way. */
  offered: boolean;
  label: string;
  busy: boolean;
  unlock(): Promise<void>;
}

/**
 * The lock screen's biometric unlock: offered when the account has it on and
 * the machine can, started once per account as the screen opens. A failure
 * other than the user's cancel is shown through `showError`.
 */
export function useBiometricUnlock(showError: (message: string | null) => void): BiometricUnlock {
  const account = useAppState((state) => state.account);
  const unlockWithBiometrics = useAppState((state) => state.unlockWithBiometrics);
  const biometric = useBiometricStatus();
  const [busy, setBusy] = useState(false);
  const startedFor = useRef<string | null>(null);
  const userId = account?.userId ?? null;
  // Without tokens only the master password can log the account in again.
  const offered = Boolean(account?.biometricUnlock && biometric?.available) && account?.tokens !== null;

  const unlock = async () => {
    setBusy(true);
    showError(null);
    try {
      await unlockWithBiometrics();
    } catch (failure) {
      const message = errorMessage(failure);
      if (!/cancel/i.test(message)) showError(message);
    } finally {
      setBusy(false);
    }
  };

  useEffect(() => {
    if (!offered || userId === null || startedFor.current === userId) return;
    startedFor.current = userId;
    void unlock();
    // Once per account when the screen opens; the button starts it again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [offered, userId]);

  return { offered, label: biometric?.label ?? "", busy, unlock };
}
