// The e-mail address the login screen prefills; plain text, not a secret.
const KEY = "qk.rememberedEmail";

export function readRememberedEmail(): string | null {
  try {
    return localStorage.getItem(KEY);
  } catch {
    return null;
  }
}

export function writeRememberedEmail(email: string | null): void {
  if (email === null) localStorage.removeItem(KEY);
  else localStorage.setItem(KEY, email);
}
