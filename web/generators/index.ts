// Password, passphrase and username generators and the strength estimate:
// synchronous, stateless, drawing only from the cryptographic `randomInt`.
export { DEFAULT_PASSWORD_OPTIONS, generatePassword, type PasswordGeneratorOptions } from "./generatePassword";
export { DEFAULT_PASSPHRASE_OPTIONS, generatePassphrase, type PassphraseGeneratorOptions } from "./generatePassphrase";
export { DEFAULT_USERNAME_OPTIONS, generateUsername, type UsernameGeneratorOptions } from "./generateUsername";
export { estimatePasswordStrength, type PasswordStrength } from "./passwordStrength";
export { WORD_LIST } from "./wordList";
