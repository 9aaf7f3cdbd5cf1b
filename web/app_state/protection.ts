import { reasonOf, toHex } from "../bytes";
import { hostCommands, PROTECTION_KEY_GONE } from "../host_bindings";

// Marks a stored value as protected: under the one per-user key of earlier
// versions, or ("qkp2:<key name>:<data>") under a key of its own, which goes
// from the keyring when the secret does. A colon never occurs in the plain
// forms (a tokens object, a base64 key, a JSON list), so they cannot be confused.
const PROTECTED_MARK = "qkp1:";
const KEYED_MARK = "qkp2:";
const KEY_NAME = /^[A-Za-z0-9_-]{1,64}$/;

export function isProtectedText(value: unknown): value is string {
  return typeof value === "string" && (value.startsWith(PROTECTED_MARK) || value.startsWith(KEYED_MARK));
}

/** The name of the key a protected text was made under; null for the per-user key's, or for no protected text. */
export function protectionKeyOf(value: unknown): string | null {
  if (typeof value !== "string" || !value.startsWith(KEYED_MARK)) return null;
  const end = value.indexOf(":", KEYED_MARK.length);
  const name = end < 0 ? "" : value.slice(KEYED_MARK.length, end);
  return KEY_NAME.test(name) ? name : null;
}

/** A new key name for one secret: what it is for, and 128 random bits. */
export function newProtectionKeyName(purpose: string): string {
  return `${purpose}-${toHex(crypto.getRandomValues(new Uint8Array(16)))}`;
}

/**
 * Protects a secret through the host, under the key named `key` (made when the
 * keyring holds none), else under the per-user key.
 */
export async function protectText(text: string, key?: string): Promise<string> {
  if (key === undefined) return PROTECTED_MARK + (await hostCommands.protectText(text));
  return `${KEYED_MARK}${key}:${await hostCommands.protectText(text, key)}`;
}

/** Fails when the text is not a protected value, is damaged, or its key is gone (`isKeyGone`). */
export async function unprotectText(protectedText: string): Promise<string> {
  if (!isProtectedText(protectedText)) throw new Error("Not a protected value");
  if (protectedText.startsWith(PROTECTED_MARK)) return hostCommands.unprotectText(protectedText.slice(PROTECTED_MARK.length));
  const key = protectionKeyOf(protectedText);
  if (key === null) throw new Error("Not a protected value");
  return hostCommands.unprotectText(protectedText.slice(KEYED_MARK.length + key.length + 1), key);
}

/** The failure of opening a value whose key was removed from the keyring (its secret was given up). */
export function isKeyGone(error: unknown): boolean {
  return error instanceof Error && error.message === PROTECTION_KEY_GONE;
}

/** Removes the key from the keyring: every text made under it opens no more. Fails with the keyring's text. */
export async function forgetProtectionKey(key: string): Promise<void> {
  await hostCommands.forgetProtectionKey(key);
}

/** What the user is told when the keyring did not remove a key (or the biometric secret) given up. */
export function keyNotRemovedMessage(error: unknown): string {
  return `Could not remove a key from the keyring (${reasonOf(error, "no reason given")}), so a secret it protects may still be readable on this device.`;
}
