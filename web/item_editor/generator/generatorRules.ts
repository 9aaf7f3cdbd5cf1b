// The generator's rules that do not depend on the screen: which modes are
// offered, which mode a panel starts in, what one value is, and how a
// character class is switched.
import type { GeneratorSettings } from "../../app_state";
import { generatePassphrase, generatePassword, generateUsername, type PasswordGeneratorOptions } from "../../generators";

export type GeneratorMode = GeneratorSettings["type"];
/** What a panel is limited to: the password modes or the username alone. */
export type GeneratorOnly = "password" | "username";

export const MODE_LABELS: Record<GeneratorMode, string> = { password: "Password", passphrase: "Passphrase", username: "Username" };

export function offeredModes(only: GeneratorOnly | undefined): GeneratorMode[] {
  if (only === "username") return ["username"];
  if (only === "password") return ["password", "passphrase"];
  return ["password", "passphrase", "username"];
}

export function startingMode(only: GeneratorOnly | undefined, saved: GeneratorMode): GeneratorMode {
  if (only === "username") return "username";
  if (only === "password" && saved === "username") return "password";
  return saved;
}

/** One value of the mode from the saved options; a username with no e-mail of its own uses the account's. */
export function generateValue(mode: GeneratorMode, generator: GeneratorSettings, accountEmail: string): string {
  if (mode === "password") return generatePassword(generator.password);
  if (mode === "passphrase") return generatePassphrase(generator.passphrase);
  const username = generator.username;
  return generateUsername({ ...username, email: username.email || accountEmail });
}

export type CharacterClass = "uppercase" | "lowercase" | "numbers" | "special";
export const CHARACTER_CLASSES: readonly CharacterClass[] = ["uppercase", "lowercase", "numbers", "special"];

/** The class that may not be turned off because it is the only one left, or null. */
export function lockedClass(options: PasswordGeneratorOptions): CharacterClass | null {
  const on = CHARACTER_CLASSES.filter((name) => options[name]);
  return on.length === 1 ? on[0] : null;
}

/** The patch of one class switched; the digits' and specials' minimums follow their class. */
export function characterClassPatch(
  options: PasswordGeneratorOptions,
  name: CharacterClass,
  on: boolean,
): Partial<PasswordGeneratorOptions> {
  if (name === "numbers") return { numbers: on, minNumbers: on ? Math.max(1, options.minNumbers) : 0 };
  if (name === "special") return { special: on, minSpecial: on ? Math.max(1, options.minSpecial) : 0 };
  return { [name]: on };
}
