import { randomInt } from "../vault_crypto";
import { capitalizeFirst } from "./randomText";
import { WORD_LIST } from "./wordList";

export interface PassphraseGeneratorOptions {
  /** Clamped to 3-20. */
  numWords: number;
  /** May be empty. */
  wordSeparator: string;
  capitalize: boolean;
  /** One digit appended to one word. */
  includeNumber: boolean;
}

export const DEFAULT_PASSPHRASE_OPTIONS: Readonly<PassphraseGeneratorOptions> = Object.freeze({
  numWords: 6,
  wordSeparator: "-",
  capitalize: false,
  includeNumber: false,
});

export function randomWord(): string {
  return WORD_LIST[randomInt(0, WORD_LIST.length - 1)];
}

export function generatePassphrase(options: PassphraseGeneratorOptions): string {
  const count = Math.min(20, Math.max(3, options.numWords));
  const words: string[] = [];
  for (let i = 0; i < count; i++) {
    const word = randomWord();
    words.push(options.capitalize ? capitalizeFirst(word) : word);
  }
  if (options.includeNumber) {
    const position = randomInt(0, count - 1);
    words[position] += String(randomInt(0, 9));
  }
  return words.join(options.wordSeparator);
}
