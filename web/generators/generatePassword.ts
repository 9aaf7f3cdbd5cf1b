import { pick, shuffleInPlace } from "./randomText";

export interface PasswordGeneratorOptions {
  /** Never shorter than 5 nor than the number of required characters. */
  length: number;
  uppercase: boolean;
  lowercase: boolean;
  numbers: boolean;
  special: boolean;
  /** Digits required when `numbers` is on. */
  minNumbers: number;
  /** Special characters required when `special` is on. */
  minSpecial: number;
  /** Leave out "I", "O", "l", "0" and "1". */
  avoidAmbiguous: boolean;
}

export const DEFAULT_PASSWORD_OPTIONS: Readonly<PasswordGeneratorOptions> = Object.freeze({
  length: 14,
  uppercase: true,
  lowercase: true,
  numbers: true,
  special: false,
  minNumbers: 1,
  minSpecial: 0,
  avoidAmbiguous: false,
});

const CHARACTER_SETS = {
  upper: { normal: "ABCDEFGHIJKLMNOPQRSTUVWXYZ", unambiguous: "ABCDEFGHJKLMNPQRSTUVWXYZ" },
  lower: { normal: "abcdefghijklmnopqrstuvwxyz", unambiguous: "abcdefghijkmnopqrstuvwxyz" },
  digit: { normal: "0123456789", unambiguous: "23456789" },
  special: { normal: "!@#$%^&*", unambiguous: "!@#$%^&*" },
};

type Slot = keyof typeof CHARACTER_SETS | "any";

const MIN_LENGTH = 5;

export function generatePassword(options: PasswordGeneratorOptions): string {
  const o = { ...options };
  if (!o.uppercase && !o.lowercase && !o.numbers && !o.special) o.lowercase = true;
  const digits = o.numbers ? Math.max(0, o.minNumbers) : 0;
  const specials = o.special ? Math.max(0, o.minSpecial) : 0;
  const length = Math.max(o.length, MIN_LENGTH, digits + specials + (o.uppercase ? 1 : 0) + (o.lowercase ? 1 : 0));

  const slots: Slot[] = [];
  if (o.lowercase) slots.push("lower");
  if (o.uppercase) slots.push("upper");
  for (let i = 0; i < digits; i++) slots.push("digit");
  for (let i = 0; i < specials; i++) slots.push("special");
  while (slots.length < length) slots.push("any");
  shuffleInPlace(slots);

  const variant = o.avoidAmbiguous ? "unambiguous" : "normal";
  const sets: Record<Slot, string> = {
    upper: CHARACTER_SETS.upper[variant],
    lower: CHARACTER_SETS.lower[variant],
    digit: CHARACTER_SETS.digit[variant],
    special: CHARACTER_SETS.special[variant],
    any:
      (o.uppercase ? CHARACTER_SETS.upper[variant] : "") +
      (o.lowercase ? CHARACTER_SETS.lower[variant] : "") +
      (o.numbers ? CHARACTER_SETS.digit[variant] : "") +
      (o.special ? CHARACTER_SETS.special[variant] : ""),
  };
  return slots.map((slot) => pick(sets[slot])).join("");
}
