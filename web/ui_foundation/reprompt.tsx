import { useEffect, useRef, useState, type FormEvent } from "react";
import { RepromptMode, type DecryptedCipher } from "../vault_crypto";
import { Button } from "./Button";
import { Modal } from "./Modal";
import { useAppState } from "./useAppState";
import { useBusy } from "./useBusy";
import { PasswordInput } from "./PasswordInput";
import { useVaultSessionEnd } from "./vaultSession";

export const REPROMPT_MEMORY_MS = 300_000;
const DEFAULT_TITLE = "Master password re-prompt";
const DEFAULT_BODY = "This item is protected. Please verify your master password to continue.";

interface Request {
  title: string;
  body: string;
  answer: (password: string | null) => void;
}

let show: ((request: Request) => void) | null = null;

export function requestMasterPassword(title = DEFAULT_TITLE, body = DEFAULT_BODY): Promise<string | null> {
  return new Promise((answer) => show?.({ title, body, answer }));
}

// Item ids confirmed in the last five minutes; memory only, never stored.
const confirmedItems = new Set<string>();

export async function ensureReprompt(cipher: DecryptedCipher): Promise<boolean> {
  if (cipher.reprompt !== RepromptMode.Password) return true;
  if (confirmedItems.has(cipher.id)) return true;
  const password = await requestMasterPassword();
  if (password === null) return false;
  confirmedItems.add(cipher.id);
  setTimeout(() => confirmedItems.delete(cipher.id), REPROMPT_MEMORY_MS);
  return true;
}

// Forgets every answer; the removals already scheduled still fall due.
export function clearRepromptCache(): void {
  confirmedItems.clear();
}

export function RepromptHost() {
  const account = useAppState((state) => state.account);
  const verifyMasterPassword = useAppState((state) => state.verifyMasterPassword);
  const [request, setRequest] = useState<Request | null>(null);
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, runBusy] = useBusy();
  const field = useRef<HTMLInputElement>(null);
  const status = useAppState((state) => state.status);

  // A lock ends every answer: after the unlock a protected item asks again.
  useEffect(() => {
    if (status !== "unlocked") clearRepromptCache();
  }, [status]);

  useEffect(() => {
    const open = (next: Request) => {
      setPassword("");
      setError(null);
      setRequest(next);
    };
    show = open;
    return () => {
      if (show === open) show = null;
    };
  }, []);

  useEffect(() => {
    if (request) field.current?.focus();
  }, [request]);

  const settle = (answer: string | null) => {
    if (!request) return;
    // The typed password is not kept once the dialog has answered.
    setPassword("");
    setError(null);
    setRequest(null);
    request.answer(answer);
  };
  useVaultSessionEnd(request !== null, () => settle(null));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!request) return;
    if (!account) return settle(null);
    void runBusy(async () => {
      try {
        if (await verifyMasterPassword(password)) settle(password);
        else setError("Invalid master password");
      } catch {
        // A failing check leaves the dialog open for another try.
      }
    });
  };

  return (
    <Modal open={request !== null} onClose={() => settle(null)} title={request?.title}>
      <form onSubmit={submit} className="flex flex-col gap-4">
        <p className="text-sm text-muted">{request?.body}</p>
        <PasswordInput
          ref={field}
          label="Master password"
          value={password}
          onChange={setPassword}
          error={error ?? undefined}
          autoComplete="current-password"
        />
        <div className="flex justify-end gap-2">
          <Button variant="secondary" type="button" onClick={() => settle(null)}>
            Cancel
          </Button>
          <Button type="submit" loading={busy}>
            Confirm
          </Button>
        </div>
      </form>
    </Modal>
  );
}
