import {
  DEFAULT_PASSPHRASE_OPTIONS,
  DEFAULT_PASSWORD_OPTIONS,
  DEFAULT_USERNAME_OPTIONS,
  type PassphraseGeneratorOptions,
  type PasswordGeneratorOptions,
  type UsernameGeneratorOptions,
} from "../generators";
import type { UriMatchMode } from "../vault_crypto";

export interface GeneratorSettings {
  type: "password" | "passphrase" | "username";
  password: PasswordGeneratorOptions;
  passphrase: PassphraseGeneratorOptions;
  username: UsernameGeneratorOptions;
}

/** Minutes; 0 = when the window is hidden, -1 = on app restart, -2 = never. */
export const TIMEOUT_NEVER = -2;

/** One record for the whole device, shared by all accounts. */
export interface Settings {
  vaultTimeout: number;
  timeoutAction: "lock" | "logout";
  theme: "system" | "light" | "dark";
  /** Seconds; 0 = never. */
  clearClipboard: number;
  showIcons: boolean;
  pinLockOnRestart: boolean;
  defaultUriMatch: UriMatchMode | null;
  showTotpOnList: boolean;
  generator: GeneratorSettings;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  vaultTimeout: 15,
  timeoutAction: "lock",
  theme: "dark",
  clearClipboard: 0,
  showIcons: true,
  pinLockOnRestart: true,
  defaultUriMatch: null,
  showTotpOnList: true,
  generator: Object.freeze({
    type: "password",
    password: { ...DEFAULT_PASSWORD_OPTIONS },
    passphrase: { ...DEFAULT_PASSPHRASE_OPTIONS },
    username: { ...DEFAULT_USERNAME_OPTIONS },
  }) as GeneratorSettings,
});

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Stored settings over the defaults, one level deep at each step: a stored
 * option record inside `generator` replaces the default one whole. Keys the
 * defaults lack are kept, so they are written back with the next change.
 */
export function mergeStoredSettings(stored: unknown): Settings {
  const record = isRecord(stored) ? stored : {};
  const generator = isRecord(record.generator) ? record.generator : {};
  return {
    ...DEFAULT_SETTINGS,
    ...record,
    generator: { ...DEFAULT_SETTINGS.generator, ...generator },
  } as Settings;
}
