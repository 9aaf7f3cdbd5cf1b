import { useRef, useState, type FormEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { APP_NAME, ConnectionError, getServerUrl, TwoStepRequiredError } from "../server_api";
import {
  AuthLayout,
  Button,
  Callout,
  Checkbox,
  errorMessage,
  isValidEmail,
  NO_SERVER_MESSAGE,
  PasswordInput,
  ServerUrlPicker,
  TextInput,
  useAppState,
  useBusy,
  useTakeLostFocus,
} from "../ui_foundation";
import { DEFAULT_ARGON2_CONFIG, prepareKeyDerivation } from "../vault_crypto";
import { preferredProvider, UNSUPPORTED_TWO_STEP_MESSAGE } from "./loginSteps";
import { readRememberedEmail, writeRememberedEmail } from "./rememberedEmail";
import { TwoStepForm, type TwoStepAnswer } from "./TwoStepForm";
import { askAboutWeakerKeySettings } from "./weakerKeySettings";

type Step = "email" | "password" | "twoStep";

export function LoginScreen() {
  const adding = useAppState((state) => state.addingAccount);
  const logIn = useAppState((state) => state.logIn);
  const forgetLogIn = useAppState((state) => state.forgetLogIn);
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
  // A server that cannot be used is no fault of the password: it is told apart from the field.
  const [serverProblem, setServerProblem] = useState<string | null>(null);
  const passwordField = useRef<HTMLInputElement>(null);
  // Opened because what had the focus went (a log-out from the lock screen): the e-mail takes the keys.
  const emailField = useRef<HTMLInputElement>(null);
  useTakeLostFocus(emailField);
  // The store keeps the keys of this password for the two-step answer and e-mail codes.
  const [demand, setDemand] = useState<TwoStepRequiredError | null>(null);

  const logInAndGo = async (twoStep?: TwoStepAnswer) => {
    await logIn(email, password, twoStep, askAboutWeakerKeySettings);
    navigate("/vault", { replace: true });
  };

  const submitEmail = (event: FormEvent) => {
    event.preventDefault();
    if (!getServerUrl()) return setError(NO_SERVER_MESSAGE);
    if (!isValidEmail(email)) return setError("Please enter a valid email address.");
    writeRememberedEmail(rememberEmail ? email.trim() : null);
    setError(null);
    setStep("password");
    // The account's settings come with the server's answer after the password;
    // Argon2id's workers start now on the chance it uses them, while the password is typed.
    prepareKeyDerivation(DEFAULT_ARGON2_CONFIG);
  };

  const submitPassword = (event: FormEvent) => {
    event.preventDefault();
    if (password === "") return setError("Master password is required.");
    void runBusy(async () => {
      setError(null);
      setServerProblem(null);
      try {
        await logInAndGo();
      } catch (failure) {
        if (failure instanceof ConnectionError) {
          setServerProblem(failure.message);
          return passwordField.current?.focus();
        }
        if (!(failure instanceof TwoStepRequiredError)) {
          setError(errorMessage(failure, "Login failed"));
          // A wrong one is retyped whole: the next keystroke replaces it.
          passwordField.current?.focus();
          return passwordField.current?.select();
        }
        if (preferredProvider(failure.providers) === null) return setError(UNSUPPORTED_TWO_STEP_MESSAGE);
        setDemand(failure);
        setStep("twoStep");
      }
    });
  };

  const useDifferentAccount = () => {
    forgetLogIn();
    setPassword("");
    setError(null);
    setServerProblem(null);
    setStep("email");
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
            ref={emailField}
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
          <ServerUrlPicker onSaved={() => setError((shown) => (shown === NO_SERVER_MESSAGE ? null : shown))} />
        </form>
      </AuthLayout>
    );
  }

  if (step === "password") {
    return (
      <AuthLayout title="Enter your master password" subtitle={email}>
        <form onSubmit={submitPassword} className="flex flex-col gap-4">
          {serverProblem && <Callout tone="danger">{serverProblem}</Callout>}
          <PasswordInput
            ref={passwordField}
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

  return (
    <TwoStepForm
      demand={demand!}
      answer={logInAndGo}
      onCancel={() => {
        setError(null);
        setStep("password");
      }}
    />
  );
}
