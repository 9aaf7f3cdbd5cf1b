import { useEffect, useRef, useState, type FormEvent } from "react";
import { TwoStepRequiredError } from "../server_api";
import { TwoStepProvider } from "../vault_crypto";
import {
  AuthLayout,
  Button,
  Checkbox,
  errorMessage,
  Modal,
  TextInput,
  TWO_STEP_PROVIDER_INFO,
  useAppState,
  useBusy,
} from "../ui_foundation";
import { codeToken, emailProviderAddress, preferredProvider, supportedProviders } from "./loginSteps";

export interface TwoStepAnswer {
  provider: TwoStepProvider;
  token: string;
  remember: boolean;
}

interface TwoStepFormProps {
  /** The server's demand; the caller shows this step only when `preferredProvider` finds a method of it. */
  demand: TwoStepRequiredError;
  /** Answers the waiting login with the code; the store keeps the keys its password derived. */
  answer(twoStep: TwoStepAnswer): Promise<void>;
  onCancel(): void;
}

/** The second step of a login: the code of one of the offered methods this app answers. */
export function TwoStepForm({ demand, answer, onCancel }: TwoStepFormProps) {
  const sendLoginEmailCode = useAppState((state) => state.sendLoginEmailCode);
  const toast = useAppState((state) => state.toast);
  const [provider, setProvider] = useState(() => preferredProvider(demand.providers) ?? TwoStepProvider.Authenticator);
  const [code, setCode] = useState("");
  const [rememberMe, setRememberMe] = useState(false);
  const [optionsOpen, setOptionsOpen] = useState(false);
  const [busy, runBusy] = useBusy();
  const [error, setError] = useState<string | null>(null);
  const emailSent = useRef(false);

  const sendEmailCode = async () => {
    try {
      await sendLoginEmailCode();
      toast("Verification email sent");
    } catch (failure) {
      setError(errorMessage(failure, "Could not send email"));
    }
  };

  useEffect(() => {
    // With the e-mail method alone there is nothing to choose: the code is sent at once.
    if (emailSent.current || provider !== TwoStepProvider.Email || demand.providers.length !== 1) return;
    emailSent.current = true;
    void sendEmailCode();
    // Once, when the step opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const submitCode = (event: FormEvent) => {
    event.preventDefault();
    const token = codeToken(code);
    if (token === "") return;
    void runBusy(async () => {
      setError(null);
      try {
        await answer({ provider, token, remember: rememberMe });
      } catch (failure) {
        setError(failure instanceof TwoStepRequiredError ? "Invalid verification code" : errorMessage(failure, "Login failed"));
      }
    });
  };

  const chooseProvider = (next: TwoStepProvider) => {
    setProvider(next);
    setOptionsOpen(false);
    setCode("");
    if (next === TwoStepProvider.Email) void sendEmailCode();
  };

  const info = TWO_STEP_PROVIDER_INFO[provider]!;
  const address = emailProviderAddress(demand.providerData ?? {});
  const supported = supportedProviders(demand.providers);
  return (
    <AuthLayout
      title={info.name}
      subtitle={provider === TwoStepProvider.Email && address ? `Enter the code sent to ${address}.` : info.description}
    >
      <form onSubmit={submitCode} className="flex flex-col gap-4">
        <TextInput
          label="Verification code"
          value={code}
          onChange={(event) => setCode(event.target.value)}
          autoFocus
          inputMode={provider === TwoStepProvider.YubiKey ? "text" : "numeric"}
          autoComplete="one-time-code"
          error={error ?? undefined}
        />
        <Checkbox checked={rememberMe} onChange={setRememberMe} label="Remember me" />
        <Button type="submit" block loading={busy}>
          Continue
        </Button>
        {provider === TwoStepProvider.Email && (
          <Button type="button" variant="secondary" block onClick={() => void sendEmailCode()}>
            Resend code
          </Button>
        )}
        {supported.length > 1 && (
          <Button type="button" variant="link" onClick={() => setOptionsOpen(true)}>
            Use another two-step login method
          </Button>
        )}
        <Button type="button" variant="link" onClick={onCancel}>
          Cancel
        </Button>
      </form>
      <Modal open={optionsOpen} onClose={() => setOptionsOpen(false)} title="Two-step login options">
        {supported.map((option) => {
          const entry = TWO_STEP_PROVIDER_INFO[option]!;
          return (
            <button
              key={option}
              type="button"
              onClick={() => chooseProvider(option)}
              className="flex items-start gap-3 rounded-lg border border-line bg-surface p-3 text-left hover:border-primary"
            >
              <entry.icon aria-hidden="true" className="mt-0.5 size-5 shrink-0 text-primary" />
              <span className="flex flex-col">
                <span className="font-bold">{entry.name}</span>
                <span className="text-sm text-muted">{entry.description}</span>
              </span>
            </button>
          );
        })}
      </Modal>
    </AuthLayout>
  );
}
