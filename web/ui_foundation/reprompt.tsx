import { useCallback, useEffect, useRef, useState } from "react";
import { useLocation } from "react-router";
import { RepromptMode, type DecryptedCipher } from "../vault_crypto";
import { DialogFooter } from "./DialogFooter";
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

/** A request as the host shows it: with the screen it was asked on. */
interface ShownRequest extends Request {
  screen: string;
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
  const [request, setRequest] = useState<ShownRequest | null>(null);
  // The request being shown, for the answers given outside a render.
  const shown = useRef<ShownRequest | null>(null);
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, runBusy] = useBusy();
  const field = useRef<HTMLInputElement>(null);
  const status = useAppState((state) => state.status);
  const { pathname } = useLocation();
  const screen = useRef(pathname);
  screen.current = pathname;

  // A lock ends every answer: after the unlock a protected item asks again.
  useEffect(() => {
    if (status !== "unlocked") clearRepromptCache();
  }, [status]);

  const settle = useCallback((answer: string | null) => {
    const settled = shown.current;
    if (!settled) return;
    // The typed password is not kept once the dialog has answered.
    shown.current = null;
    setPassword("");
    setError(null);
    setRequest(null);
    settled.answer(answer);
  }, []);

  useEffect(() => {
    const open = (next: Request) => {
      // One dialog, one request: the one it replaces is answered as cancelled, so its caller never waits for ever.
      const replaced = shown.current;
      shown.current = { ...next, screen: screen.current };
      setPassword("");
      setError(null);
      setRequest(shown.current);
      replaced?.answer(null);
    };
    show = open;
    return () => {
      if (show === open) show = null;
    };
  }, []);

  useEffect(() => {
    if (request) field.current?.focus();
  }, [request]);

  useVaultSessionEnd(request !== null, () => settle(null));
  // A request belongs to the screen it was asked on: once that screen is left,
  // an answer would confirm what the user no longer sees.
  useEffect(() => {
    if (request && request.screen !== pathname) settle(null);
  }, [request, pathname, settle]);

  const submit = () => {
    if (!request) return;
    if (!account) return settle(null);
    const asked = shown.current;
    void runBusy(async () => {
      try {
        const verified = await verifyMasterPassword(password);
        // Cancelled or replaced meanwhile: this password was typed for that request only.
        if (shown.current !== asked) return;
        if (verified) settle(password);
        else setError("Invalid master password");
      } catch {
        // A failing check leaves the dialog open for another try.
      }
    });
  };

  return (
    <Modal
      open={request !== null}
      onClose={() => settle(null)}
      title={request?.title}
      onSubmit={submit}
      footer={<DialogFooter onCancel={() => settle(null)} submitLabel="Confirm" busy={busy} />}
    >
      <p className="text-sm text-muted">{request?.body}</p>
      <PasswordInput
        ref={field}
        label="Master password"
        value={password}
        onChange={setPassword}
        error={error ?? undefined}
        autoComplete="current-password"
      />
    </Modal>
  );
}
