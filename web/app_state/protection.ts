import { hostCommands } from "../host_bindings";

// Marks a stored value as protected. A colon never occurs in the plain forms
// (a tokens object, a base64 key, a JSON list), so the two cannot be confused.
const PROTECTED_MARK = "qkp1:";

export function isProtectedText(value: unknown): value is string {
  return typeof value === "string" && value.startsWith(PROTECTED_MARK);
}

/** Protects a secret with the operating system's per-user data protection, through the host. */
export async function protectText(text: string): Promise<string> {
  return PROTECTED_MARK + (await hostCommands.protectText(text));
}

/** Fails when the text is not a protected value, was made for another user, or is damaged. */
export async function unprotectText(protectedText: string): Promise<string> {
  if (!isProtectedText(protectedText)) throw new Error("Not a protected value");
  return hostCommands.unprotectText(protectedText.slice(PROTECTED_MARK.length));
}
