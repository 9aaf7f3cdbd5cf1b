import { useEffect, useRef, useState, type FormEvent } from "react";
import { TwoStepRequiredError } from "../server_api";
import {
  AuthLayout,
  Avatar,
  Button,
  errorMessage,
  FingerprintIcon,
  LockIcon,
  PasswordInput,
  serverAddressText,
  useAppState,
  useBusy,
} from "../ui_foundation";
import { MAX_ACCOUNTS } from "../app_state";
import { prepareKeyDerivation } from "../vault_crypto";
import { preferredProvider, UNSUPPORTED_TWO_STEP_MESSAGE } from "./loginSteps";
import { AccountSwitchList } from "./AccountSwitchList";
import { TwoStepForm, type TwoStepAnswer } from "./TwoStepForm";
import { useBiometricUnlock } from "./useBiometricUnlock";
import { askAboutWeakerKeySettings } from "./weakerKeySettings";

const MAX_PIN_ATTEMPTS = 5;

export function LockScreen() {
  const account = useAppState((state) => state.account);
  const accounts = useAppState((state) => state.accounts);
  const canUsePin = useAppState((state) => state.canUnlockWithPin());
  const unlockWithPin = useAppState((state) => state.unlockWithPin);
  const unlockWithPassword = useAppState((state) => state.unlockWithPassword);
  const logIn = useAppState((state) => state.logIn);
  const forgetLogIn = useAppState((state) => state.forgetLogIn);
  const logout = useAppState((state) => state.logout);
  const toast = useAppState((state) => state.toast);
  const switchAccount = useAppState((state) => state.switchAccount);
  const beginAddAccount = useAppState((state) => state.beginAddAccount);
  const userId = account?.userId ?? null;

  const [pinMode, setPinMode] = useState(canUsePin);
  const [value, setValue] = useState("");
  const [busy, runBusy] = useBusy();
  const [error, setError] = useState<string | null>(null);
  // Failed PINs count per account: another account's lock screen starts at 0.
  // Wrong PINs per account: accounts tried in turn each keep their own count.
  const failedPins = useRef(new Map<string | null, number>());
  const field = useRef<HTMLInputElement>(null);
  // The fresh login of an account without tokens asked for its second step.
  const [demand, setDemand] = useState<TwoStepRequiredError | null>(null);
  const biometric = useBiometricUnlock(setError);

  useEffect(() => setPinMode(canUsePin), [canUsePin]);
  useEffect(() => setDemand(null), [userId]);
  // The master password and the PIN derive with the account's settings: their start-up runs while either is typed.
  const kdf = account?.kdf;
  useEffect(() => {
    if (kdf) prepareKeyDerivation(kdf);
  }, [kdf]);
  useEffect(() => {
    if (!demand) return;
    // The keys the password derived wait in the store for the code only while this step is open.
    return () => forgetLogIn();
  }, [demand, forgetLogIn]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (value === "") return;
    void runBusy(async () => {
      setError(null);
      try {
        if (pinMode) await unlockWithPin(value);
        else await unlockWithPassword(value, askAboutWeakerKeySettings);
      } catch (failure) {
        if (failure instanceof TwoStepRequiredError) {
          // The store keeps the keys for the code; the password itself is not kept.
          setValue("");
          if (preferredProvider(failure.providers) !== null) return setDemand(failure);
          forgetLogIn();
          return setError(UNSUPPORTED_TWO_STEP_MESSAGE);
        }
        if (pinMode) {
          const count = (failedPins.current.get(userId) ?? 0) + 1;
          failedPins.current.set(userId, count);
          if (count >= MAX_PIN_ATTEMPTS) {
            failedPins.current.delete(userId);
            setValue("");
            toast("Too many invalid PIN attempts. Logging out.", "error");
            logout();
            return;
          }
        }
        setError(errorMessage(failure, "Unlock failed"));
        // A wrong one is retyped whole: the next keystroke replaces it.
        field.current?.focus();
        field.current?.select();
      }
    });
  };

  const flipMode = () => {
    setPinMode(!pinMode);
    setValue("");
    setError(null);
  };

  if (demand && account) {
    const answer = (twoStep: TwoStepAnswer) => logIn(account.email, "", twoStep);
    return <TwoStepForm demand={demand} answer={answer} onCancel={() => setDemand(null)} />;
  }

  const others = accounts.filter((other) => other.userId !== userId);
  return (
    <AuthLayout
      title="Your vault is locked"
      subtitle={pinMode ? "Verify your PIN to continue." : "Verify your master password to continue."}
    >
      {account && (
        <div className="flex items-center gap-3">
          <Avatar name={account.name} email={account.email} color={account.avatarColor} />
          <div className="flex min-w-0 flex-col">
            <span className="truncate font-bold">{account.name || account.email}</span>
            <span className="truncate text-sm text-muted">
              {account.email} · {serverAddressText(account.serverUrl)}
            </span>
          </div>
        </div>
      )}
      {biometric.offered && (
        <Button type="button" variant="secondary" block loading={biometric.busy} onClick={() => void biometric.unlock()}>
          {!biometric.busy && <FingerprintIcon aria-hidden="true" className="size-5" />} Unlock with {biometric.label}
        </Button>
      )}
      <form onSubmit={submit} className="flex flex-col gap-4">
        {pinMode ? (
          <PasswordInput
            ref={field}
            key="pin"
            label="PIN"
            value={value}
            onChange={setValue}
            autoFocus
            inputMode="numeric"
            error={error ?? undefined}
          />
        ) : (
          <PasswordInput
            ref={field}
            key="password"
            label="Master password"
            value={value}
            onChange={setValue}
            autoFocus
            autoComplete="current-password"
            error={error ?? undefined}
          />
        )}
        <Button type="submit" block loading={busy}>
          {!busy && <LockIcon aria-hidden="true" className="size-4" />} Unlock
        </Button>
        {canUsePin && (
          <Button type="button" variant="secondary" block onClick={flipMode}>
            {pinMode ? "Unlock with master password" : "Unlock with PIN"}
          </Button>
        )}
        <Button type="button" variant="link" className="self-center" onClick={logout}>
          Log out
        </Button>
      </form>
      {others.length > 0 && (
        <AccountSwitchList
          others={others}
          onSwitch={(otherId) => {
            setValue("");
            setError(null);
            void switchAccount(otherId);
          }}
        />
      )}
      {accounts.length < MAX_ACCOUNTS && (
        <Button type="button" variant="ghost" size="sm" className="self-center" onClick={beginAddAccount}>
          + Add account
        </Button>
      )}
    </AuthLayout>
  );
}
