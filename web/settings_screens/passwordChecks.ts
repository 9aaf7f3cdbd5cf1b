const MIN_MASTER_PASSWORD_LENGTH = 12;
const MIN_PIN_LENGTH = 4;

export interface MasterPasswordChange {
  newPassword: string;
  confirmation: string;
  hint: string;
}

/**
 * The first rule a new master password breaks, in the order the user meets
 * them, or null. Length counts characters, not UTF-16 units.
 */
export function masterPasswordChangeError({ newPassword, confirmation, hint }: MasterPasswordChange): string | null {
  if (Array.from(newPassword).length < MIN_MASTER_PASSWORD_LENGTH) return "Master password must be at least 12 characters long.";
  if (confirmation !== newPassword) return "Master password confirmation does not match.";
  if (hint !== "" && hint === newPassword) return "Your password hint cannot be the same as your password.";
  return null;
}

export function pinError(pin: string): string | null {
  return Array.from(pin).length < MIN_PIN_LENGTH ? "PIN must be at least 4 characters" : null;
}
