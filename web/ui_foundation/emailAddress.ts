// Non-space text, "@", non-space text, ".", non-space text: the whole address.
export function isValidEmail(email: string): boolean {
  return /^\S+@\S+\.\S+$/.test(email.trim());
}
