import { useState, type FormEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { APP_NAME, getServerUrl, TwoStepRequiredError } from "../server_api";
import { TwoStepProvider } from "../vault_crypto";
import { AuthLayout } from "../ui_foundation/AuthLayout";
import { Button } from "../ui_foundation/Button";
import { Checkbox } from "../ui_foundation/Checkbox";
import { errorMessage } from "../ui_foundation/errorMessage";
import { Modal } from "../ui_foundation/Modal";
import { PasswordInput } from "../ui_foundation/PasswordInput";
import { ServerUrlPicker } from "../ui_foundation/ServerUrlPicker";
import { TextInput } from "../ui_foundation/TextInput";
import { TWO_STEP_PROVIDER_INFO } from "../ui_foundation/twoStepProviders";
import { useAppState } from "../ui_foundation/useAppState";
import { useBusy } from "../ui_foundation/useBusy";
import { codeToken, emailProviderAddress, isValidEmail, preferredProvider, supportedProviders } from "./loginSteps";
import { readRememberedEmail, writeRememberedEmail } from "./rememberedEmail";

type Step = "email" | "password" | "twoStep";

export function LoginScreen() {
  const adding = useAppState((state) => state.addingAccount);
  const logIn = useAppState((state) => state.logIn);
  const sendLoginEmailCode = useAppState((state) => state.sendLoginEmailCode);
  const forgetLogIn = useAppState((state) => state.forgetLogIn);
  const toast = useAppState((state) => state.toast);
  const cancelAddAccount = useAppState((state) => state.cancelAddAccount);
  const location = useLocation();
  const navigate = useNavigate();
  const passedEmail = (location.state as { email?: unknown } | null)?.email;

  const [step, setStep] = useState<Step>("email");
  const [email, setEmail] = useState(() => (typeof passedEmail === "string" ? passedEmail : adding ? "" : (readRememberedEmail() ?? "")));
  const [rememberEmail, setRememberEmail] = useState(() => readRememberedEmail() !== null);
  const [password, setPassword] = useState("");
  const [busy, runBusy] = useBusy();
  const [error, setError] = useState<string | null>(null);
  // The store keeps the keys of this password for the two-step retry and e-mail codes.
  const [passwordTried, setPasswordTried] = useState(false);
  const [offered, setOffered] = useState<number[]>([]);
  const [providerData, setProviderData] = useState<Record<string, unknown>>({});
  const [provider, setProvider] = useState<TwoStepProvider>(TwoStepProvider.Authenticator);
  const [code, setCode] = useState("");
  const [rememberMe, setRememberMe] = useState(false);
  const [optionsOpen, setOptionsOpen] = useState(false);

  const logInAndGo = async (twoStep?: { provider: TwoStepProvider; token: string; remember: boolean }) => {
    await logIn(email, password, twoStep);
    navigate("/vault", { replace: true });
  };

  const sendEmailCode = async () => {
    try {
      await sendLoginEmailCode();
      toast("Verification email sent");
    } catch (failure) {
      setError(errorMessage(failure, "Could not send email"));
    }
  };

  const submitEmail = (event: FormEvent) => {
    event.preventDefault();
    if (!getServerUrl()) return setError("Please set your server URL first.");
    if (!isValidEmail(email)) return setError("Please enter a valid email address.");
    writeRememberedEmail(rememberEmail ? email.trim() : null);
    setError(null);
    setStep("password");
  };

  const submitPassword = (event: FormEvent) => {
    event.preventDefault();
    if (password === "") return setError("Master password is required.");
    void runBusy(async () => {
      setError(null);
      try {
        setPasswordTried(true);
        await logInAndGo();
      } catch (failure) {
        if (!(failure instanceof TwoStepRequiredError)) return setError(errorMessage(failure, "Login failed"));
        setOffered(failure.providers);
        setProviderData(failure.providerData ?? {});
        const chosen = preferredProvider(failure.providers);
        if (chosen === null) {
          return setError("Your account uses a two-step login method that this app doesn't support. Use a recovery code in the web vault.");
        }
        setProvider(chosen);
        setCode("");
        setStep("twoStep");
        if (chosen === TwoStepProvider.Email && failure.providers.length === 1) await sendEmailCode();
      }
    });
  };

  const submitCode = (event: FormEvent) => {
    event.preventDefault();
    const token = codeToken(code);
    if (!passwordTried || token === "") return;
    void runBusy(async () => {
      setError(null);
      try {
        await logInAndGo({ provider, token, remember: rememberMe });
      } catch (failure) {
        setError(failure instanceof TwoStepRequiredError ? "Invalid verification code" : errorMessage(failure, "Login failed"));
      }
    });
  };

  const useDifferentAccount = () => {
    forgetLogIn();
    setPasswordTried(false);
    setPassword("");
    setError(null);
    setStep("email");
  };

  const chooseProvider = (next: TwoStepProvider) => {
    setProvider(next);
    setOptionsOpen(false);
    setCode("");
    if (next === TwoStepProvider.Email) void sendEmailCode();
  };

  if (step === "email") {
    return (
      <AuthLayout
        title={adding ? "Add account" : `Log in to ${APP_NAME}`}
        footer={
          <>
            New around here?{" "}
            <Link to="/register" className="font-semibold text-primary hover:underline">
              Create account
            </Link>
          </>
        }
      >
        <form onSubmit={submitEmail} className="flex flex-col gap-4" noValidate>
          <TextInput
            label="Email address"
            type="email"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            autoFocus={email === ""}
            autoComplete="email"
            autoCapitalize="off"
            inputMode="email"
            error={error ?? undefined}
          />
          <Checkbox checked={rememberEmail} onChange={setRememberEmail} label="Remember email" />
          <Button type="submit" block>
            Continue
          </Button>
          {adding && (
            <Button type="button" variant="secondary" block onClick={cancelAddAccount}>
              Cancel
            </Button>
          )}
          <ServerUrlPicker />
        </form>
      </AuthLayout>
    );
  }

  if (step === "password") {
    return (
      <AuthLayout title="Enter your master password" subtitle={email}>
        <form onSubmit={submitPassword} className="flex flex-col gap-4">
          <PasswordInput
            label="Master password"
            value={password}
            onChange={setPassword}
            autoFocus
            autoComplete="current-password"
            error={error ?? undefined}
          />
          <Link to="/hint" state={{ email }} className="self-start text-sm font-semibold text-primary hover:underline">
            Get master password hint
          </Link>
          <Button type="submit" block loading={busy}>
            {busy ? "Logging in…" : "Log in with master password"}
          </Button>
          <Button type="button" variant="secondary" block onClick={useDifferentAccount}>
            Use a different account
          </Button>
        </form>
      </AuthLayout>
    );
  }

  const info = TWO_STEP_PROVIDER_INFO[provider]!;
  const address = emailProviderAddress(providerData);
  const supported = supportedProviders(offered);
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
        <Button
          type="button"
          variant="link"
          onClick={() => {
            setCode("");
            setError(null);
            setStep("password");
          }}
        >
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
