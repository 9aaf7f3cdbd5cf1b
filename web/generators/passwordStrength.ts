export interface PasswordStrength {
  /** 0-4. */
  score: number;
  label: string;
}

const LABELS = ["Very weak", "Weak", "Weak", "Good", "Strong"];

const COMMON_PATTERNS = ["0123", "1234", "2345", "3456", "4567", "5678", "6789", "abcd", "qwer", "asdf", "password", "letmein", "admin"];

const RUN_PENALTY = 10;
const PATTERN_PENALTY = 20;
const USER_INPUT_PENALTY = 15;

/** A quick entropy estimate; pieces of `userInputs` (name, e-mail…) found in the password lower it. */
export function estimatePasswordStrength(password: string, userInputs: readonly string[] = []): PasswordStrength {
  if (password === "") return { score: 0, label: "" };

  let pool = 0;
  if (/[a-z]/.test(password)) pool += 26;
  if (/[A-Z]/.test(password)) pool += 26;
  if (/[0-9]/.test(password)) pool += 10;
  if (/[^a-zA-Z0-9]/.test(password)) pool += 33;

  const length = password.length;
  let bits = length * Math.log2(Math.max(pool, 1));
  const distinct = new Set(Array.from(password)).size;
  bits *= Math.min(1, distinct / Math.max(4, 0.6 * length));

  if (/([^\r\n])\1\1/u.test(password)) bits -= RUN_PENALTY;
  const lower = password.toLowerCase();
  if (COMMON_PATTERNS.some((pattern) => lower.includes(pattern))) bits -= PATTERN_PENALTY;
  for (const input of userInputs) {
    for (const piece of input.toLowerCase().split(/[^a-z0-9]+/)) {
      if (piece.length >= 3 && lower.includes(piece)) bits -= USER_INPUT_PENALTY;
    }
  }

  const score = bits < 28 ? 0 : bits < 40 ? 1 : bits < 60 ? 2 : bits < 80 ? 3 : 4;
  return { score, label: LABELS[score] };
}
