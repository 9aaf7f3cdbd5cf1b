import { randomInt } from "../vault_crypto";
import { randomWord } from "./generatePassphrase";
import { capitalizeFirst, randomAlphanumeric } from "./randomText";

export interface UsernameGeneratorOptions {
  /** "word", "subaddress" or "catchall"; any other value acts as "word". */
  type: string;
  /** "word" only. */
  capitalize: boolean;
  /** "word" only: four digits appended. */
  includeNumber: boolean;
  /** "subaddress" only: the address to extend. */
  email: string;
  /** "catchall" only: the domain of the catch-all inbox. */
  domain: string;
}

export const DEFAULT_USERNAME_OPTIONS: Readonly<UsernameGeneratorOptions> = Object.freeze({
  type: "word",
  capitalize: false,
  includeNumber: false,
  email: "",
  domain: "",
});

/** The empty text when the chosen type lacks its input. */
export function generateUsername(options: UsernameGeneratorOptions): string {
  if (options.type === "subaddress") {
    const at = options.email.indexOf("@");
    if (at <= 0) return "";
    return `${options.email.slice(0, at)}+${randomAlphanumeric(8)}${options.email.slice(at)}`;
  }
  if (options.type === "catchall") {
    let domain = options.domain.trim();
    if (domain.startsWith("@")) domain = domain.slice(1);
    if (domain === "") return "";
    return `${randomAlphanumeric(8)}@${domain}`;
  }
  let word = randomWord();
  if (options.capitalize) word = capitalizeFirst(word);
  if (options.includeNumber) word += String(randomInt(0, 9999)).padStart(4, "0");
  return word;
}
