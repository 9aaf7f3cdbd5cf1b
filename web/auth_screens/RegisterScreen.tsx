import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router";
import { estimatePasswordStrength } from "../generators";
import { getServerUrl } from "../server_api";
import { DEFAULT_ARGON2_CONFIG, DEFAULT_KDF_CONFIG, type KdfConfig } from "../vault_crypto";
import {
  AuthLayout,
  Button,
  confirmDialog,
  errorMessage,
  FormError,
  isValidEmail,
  joinClasses,
  NO_SERVER_MESSAGE,
  PasswordInput,
  Select,
  ServerUrlPicker,
  TextInput,
  useAppState,
  useBusy,
  useFormError,
} from "../ui_foundation";
import { writeRememberedEmail } from "./rememberedEmail";

type KdfChoice = "pbkdf2" | "argon2";

const PBKDF2 = DEFAULT_KDF_CONFIG;
const ARGON2 = DEFAULT_ARGON2_CONFIG;

const KDF_CHOICES: Record<KdfChoice, { label: string; config: KdfConfig }> = {
  pbkdf2: { label: `PBKDF2 SHA-256 (${PBKDF2.kdfIterations.toLocaleString("en-US")} iterations)`, config: { ...PBKDF2 } },
  argon2: {
    label: `Argon2id (${ARGON2.kdfIterations} iterations, ${ARGON2.kdfMemory} MiB, ${ARGON2.kdfParallelism} threads)`,
    config: { ...ARGON2 },
  },
};

const MIN_PASSWORD_LENGTH = 12;

export interface RegistrationForm {
  email: string;
  password: string;
  confirmation: string;
  hint: string;
}

export type RegistrationErrors = Partial<Record<"server" | keyof RegistrationForm, string>>;

// The checks that stop a registration before anything is derived, each shown beside its field.
export function registrationErrors(form: RegistrationForm, serverUrl: string): RegistrationErrors {
  const errors: RegistrationErrors = {};
  if (!serverUrl) errors.server = NO_SERVER_MESSAGE;
  if (!isValidEmail(form.email)) errors.email = "Please enter a valid email address.";
  if (Array.from(form.password).length < MIN_PASSWORD_LENGTH) errors.password = "Master password must be at least 12 characters long.";
  if (form.confirmation !== form.password) errors.confirmation = "Master password confirmation does not match.";
  if (form.hint !== "" && form.hint === form.password) errors.hint = "Your password hint cannot be the same as your password.";
  return errors;
}

// The first refused field takes the focus, its message centred in view: the form is taller than the window.
function showFirstRefusal(form: HTMLFormElement | null): void {
  const field = form?.querySelector<HTMLElement>("[aria-invalid='true']");
  const message = form?.querySelector<HTMLElement>("[role='alert']");
  field?.focus({ preventScroll: true });
  message?.scrollIntoView?.({ block: "center" });
}

const METER_COLOURS = ["bg-danger", "bg-danger", "bg-warning", "bg-primary", "bg-success"];

export function RegisterScreen() {
  const toast = useAppState((state) => state.toast);
  const register = useAppState((state) => state.register);
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [hint, setHint] = useState("");
  const [kdf, setKdf] = useState<KdfChoice>("pbkdf2");
  const [busy, runBusy] = useBusy();
  // A refusal that belongs to no field takes the focus itself: the pressed button is busy and goes dead meanwhile.
  const [error, setError] = useFormError();
  const [fieldErrors, setFieldErrors] = useState<RegistrationErrors>({});
  // Counts refused submissions, so each one brings its messages into view.
  const [refusals, setRefusals] = useState(0);
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => {
    if (refusals > 0) showFirstRefusal(form.current);
  }, [refusals]);
  const strength = useMemo(() => estimatePasswordStrength(password, [email, name]), [password, email, name]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void runBusy(async () => {
      // Each submission starts without the last one's error, also while the weak-password question is open.
      setError(null);
      const refused = registrationErrors({ email, password, confirmation, hint }, getServerUrl());
      setFieldErrors(refused);
      if (Object.keys(refused).length > 0) {
        setError(refused.server ?? null);
        setRefusals((n) => n + 1);
        return;
      }
      if (strength.score < 2) {
        const proceed = await confirmDialog({
          title: "Weak master password",
          body: "The password you chose is weak. Use a strong password to properly protect your account. Are you sure you want to use a weak password?",
          confirmLabel: "Yes, continue",
          risky: true,
        });
        if (!proceed) return;
      }
      try {
        await register({ email, name, password, hint, kdf: KDF_CHOICES[kdf].config });
        toast("Your new account has been created! You may now log in.");
        writeRememberedEmail(email.trim());
        navigate("/login", { replace: true, state: { email: email.trim() } });
      } catch (failure) {
        setError(errorMessage(failure, "Registration failed"));
        setRefusals((n) => n + 1);
      }
    });
  };

  return (
    <AuthLayout
      title="Create account"
      footer={
        <>
          Already have an account?{" "}
          <Link to="/login" className="font-semibold text-primary hover:underline">
            Log in
          </Link>
        </>
      }
    >
      <form ref={form} onSubmit={submit} className="flex flex-col gap-4" noValidate>
        <TextInput
          label="Email address"
          type="email"
          required
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          autoCapitalize="off"
          autoComplete="email"
          autoFocus
          error={fieldErrors.email}
        />
        <TextInput label="Name" value={name} onChange={(event) => setName(event.target.value)} autoComplete="name" />
        <div className="flex flex-col gap-2">
          <PasswordInput
            label="Master password"
            value={password}
            onChange={setPassword}
            autoComplete="new-password"
            error={fieldErrors.password}
            hint="Important: Your master password cannot be recovered if you forget it! 12 characters minimum."
          />
          {password !== "" && (
            <div className="flex items-center gap-3">
              <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-line">
                <div
                  data-testid="strength-bar"
                  className={joinClasses("h-full rounded-full transition-all", METER_COLOURS[strength.score])}
                  style={{ width: `${(strength.score + 1) * 20}%` }}
                />
              </div>
              <span className="text-xs font-semibold text-muted">{strength.label}</span>
            </div>
          )}
        </div>
        <PasswordInput
          label="Confirm master password"
          value={confirmation}
          onChange={setConfirmation}
          autoComplete="new-password"
          error={fieldErrors.confirmation}
        />
        <TextInput
          label="Master password hint (optional)"
          value={hint}
          onChange={(event) => setHint(event.target.value)}
          error={fieldErrors.hint}
          hint="A hint can help you remember your password if you forget it."
        />
        <Select label="Key derivation function" value={kdf} onChange={(event) => setKdf(event.target.value as KdfChoice)}>
          {(Object.keys(KDF_CHOICES) as KdfChoice[]).map((choice) => (
            <option key={choice} value={choice}>
              {KDF_CHOICES[choice].label}
            </option>
          ))}
        </Select>
        <FormError error={error} />
        <Button type="submit" block loading={busy}>
          Create account
        </Button>
        <ServerUrlPicker onSaved={() => error?.message === NO_SERVER_MESSAGE && setError(null)} />
      </form>
    </AuthLayout>
  );
}
