// The host's protection of stored secrets, registered by the state store,
// which also owns the mark that tells a protected text from a plain one.

export interface SecretProtection {
  protectText(text: string): Promise<string>;
  /** Fails when the text was protected for someone else or is damaged. */
  unprotectText(protectedText: string): Promise<string>;
  isProtectedText(text: string): boolean;
}

let protection: SecretProtection | null = null;

export function setSecretProtection(value: SecretProtection | null): void {
  protection = value;
}

export function secretProtection(): SecretProtection | null {
  return protection;
}
