import type { Settings } from "../app_state";
import { UriMatchMode } from "../vault_crypto";

export interface SettingOption<T> {
  value: T;
  label: string;
}

/** Minutes; the meaning of 0, -1 and -2 belongs to the lock watchers. */
export const VAULT_TIMEOUT_OPTIONS: readonly SettingOption<number>[] = [
  { value: 0, label: "Immediately" },
  { value: 1, label: "1 minute" },
  { value: 5, label: "5 minutes" },
  { value: 15, label: "15 minutes" },
  { value: 30, label: "30 minutes" },
  { value: 60, label: "1 hour" },
  { value: 240, label: "4 hours" },
  { value: -1, label: "On app restart" },
  { value: -2, label: "Never" },
];

/** Seconds; 0 never clears. */
export const CLEAR_CLIPBOARD_OPTIONS: readonly SettingOption<number>[] = [
  { value: 0, label: "Never" },
  { value: 10, label: "10 seconds" },
  { value: 20, label: "20 seconds" },
  { value: 30, label: "30 seconds" },
  { value: 60, label: "1 minute" },
  { value: 120, label: "2 minutes" },
  { value: 300, label: "5 minutes" },
];

export const TIMEOUT_ACTION_OPTIONS: readonly SettingOption<Settings["timeoutAction"]>[] = [
  { value: "lock", label: "Lock" },
  { value: "logout", label: "Log out" },
];

export const THEME_OPTIONS: readonly SettingOption<Settings["theme"]>[] = [
  { value: "system", label: "System default" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

/** No explicit mode means base domain; "Regular expression" stands before "Exact" on purpose. */
export const URI_MATCH_OPTIONS: readonly SettingOption<UriMatchMode | null>[] = [
  { value: null, label: "Base domain (default)" },
  { value: UriMatchMode.Host, label: "Host" },
  { value: UriMatchMode.StartsWith, label: "Starts with" },
  { value: UriMatchMode.RegularExpression, label: "Regular expression" },
  { value: UriMatchMode.Exact, label: "Exact" },
  { value: UriMatchMode.Never, label: "Never" },
];

/** The text a select carries for a value; null is the empty choice. */
export function optionKey(value: string | number | null): string {
  return value === null ? "" : String(value);
}

/** The option whose key the select reported; the first one for anything unknown. */
export function optionFromKey<T extends string | number | null>(options: readonly SettingOption<T>[], key: string): T {
  return (options.find((option) => optionKey(option.value) === key) ?? options[0]).value;
}

/** A label that may start a sentence or a row ("system authentication" on Linux). */
export function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
