// The remembered two-step token per e-mail: a credential, so it reaches local
// storage only in protected form. When protection is unavailable it is kept
// for this run only, never written in plain text.
import { readStored, removeStored, writeStored } from "./clientStorage";
import { secretProtection } from "./secretProtection";

const inMemory = new Map<string, string>();

function storageKey(email: string): string {
  return `qk.2fa.${email.toLowerCase()}`;
}

export async function readRememberedTwoStepToken(email: string): Promise<string | null> {
  const key = storageKey(email);
  const kept = inMemory.get(key);
  if (kept !== undefined) return kept;
  const stored = readStored(key);
  if (stored === null) return null;
  const protection = secretProtection();
  if (protection?.isProtectedText(stored)) {
    try {
      return await protection.unprotectText(stored);
    } catch {
      return null;
    }
  }
  // Left in plain form by an earlier version: use it and store it protected.
  await writeRememberedTwoStepToken(email, stored);
  return stored;
}

export async function writeRememberedTwoStepToken(email: string, token: string): Promise<void> {
  const key = storageKey(email);
  const protection = secretProtection();
  if (protection) {
    try {
      const protectedText = await protection.protectText(token);
      if (writeStored(key, protectedText)) {
        inMemory.delete(key);
        return;
      }
    } catch {
      // Falls through to keeping it for this run.
    }
  }
  inMemory.set(key, token);
  removeStored(key);
}

export function removeRememberedTwoStepToken(email: string): void {
  const key = storageKey(email);
  inMemory.delete(key);
  removeStored(key);
}

/** Forgets the tokens kept for this run, as a new start would; for tests. */
export function resetRememberedTokensForTests(): void {
  inMemory.clear();
}
