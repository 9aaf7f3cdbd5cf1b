import { useState, type FormEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { AuthLayout, Button, errorMessage, TextInput, useAppState, useBusy } from "../ui_foundation";
import { readRememberedEmail } from "./rememberedEmail";

// The server decides about the address; this screen only passes it on.
export function PasswordHintScreen() {
  const toast = useAppState((state) => state.toast);
  const requestPasswordHint = useAppState((state) => state.requestPasswordHint);
  const location = useLocation();
  const navigate = useNavigate();
  const passed = (location.state as { email?: unknown } | null)?.email;
  const [email, setEmail] = useState(() => (typeof passed === "string" ? passed : (readRememberedEmail() ?? "")));
  const [busy, runBusy] = useBusy();
  const [error, setError] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void runBusy(async () => {
      setError(null);
      try {
        await requestPasswordHint(email.trim());
        toast("We've sent you an email with your master password hint.");
        navigate(-1);
      } catch (failure) {
        setError(errorMessage(failure, "Request failed"));
      }
    });
  };

  return (
    <AuthLayout title="Master password hint" subtitle="Enter your account email address and your password hint will be sent to you.">
      <form onSubmit={submit} className="flex flex-col gap-4" noValidate>
        <TextInput
          label="Email address"
          type="email"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          autoFocus
          error={error ?? undefined}
        />
        <Button type="submit" block loading={busy}>
          Submit
        </Button>
        <Button type="button" variant="secondary" block onClick={() => navigate(-1)}>
          Cancel
        </Button>
      </form>
    </AuthLayout>
  );
}
