import type { DecryptedCipher, PasswordHistoryEntry } from "./decryptedCipher";
import { FieldKind } from "./enums";

const HISTORY_LIMIT = 5;

/**
 * Records the replaced login password and replaced hidden-field values of an
 * edited item, newest first, keeping the five newest. A new item (no stored
 * version) is returned unchanged.
 */
export function updatePasswordHistory(edited: DecryptedCipher, stored: DecryptedCipher | null, now: Date = new Date()): DecryptedCipher {
  if (!stored) return edited;
  const timestamp = now.toISOString();
  const history: PasswordHistoryEntry[] = [...edited.passwordHistory];
  let login = edited.login;
  const oldPassword = stored.login?.password ?? "";
  if (oldPassword !== "" && login && login.password !== oldPassword) {
    history.unshift({ password: oldPassword, lastUsedDate: timestamp });
    login = { ...login, passwordRevisionDate: timestamp };
  }
  for (const old of stored.fields) {
    if (old.type !== FieldKind.Hidden || old.name === "" || old.value === "") continue;
    const current = edited.fields.find((field) => field.type === FieldKind.Hidden && field.name === old.name);
    if (!current || current.value !== old.value) {
      history.unshift({ password: `${old.name}: ${old.value}`, lastUsedDate: timestamp });
    }
  }
  return { ...edited, login, passwordHistory: history.slice(0, HISTORY_LIMIT) };
}

/**
 * An edit made to `started`, ready to be saved over `newer`, the version
 * another client stored meanwhile: it names that version's revision and keeps
 * its history, with the passwords the edit itself replaced added where that
 * history lacks them. The save then records, as every save does against the
 * stored version, what it replaces of `newer`: no password of either version
 * is lost.
 */
export function overNewerVersion(
  edited: DecryptedCipher,
  started: DecryptedCipher,
  newer: DecryptedCipher,
  now: Date = new Date(),
): DecryptedCipher {
  const replaced = (stored: DecryptedCipher) => updatePasswordHistory({ ...edited, passwordHistory: [] }, stored, now).passwordHistory;
  const kept = new Set([...newer.passwordHistory, ...replaced(newer)].map((entry) => entry.password));
  const ownReplaced = replaced(started).filter((entry) => !kept.has(entry.password));
  // A password both versions chose keeps the date it was set on.
  const login =
    edited.login && newer.login && edited.login.password === newer.login.password
      ? { ...edited.login, passwordRevisionDate: newer.login.passwordRevisionDate }
      : edited.login;
  return {
    ...edited,
    login,
    revisionDate: newer.revisionDate,
    passwordHistory: [...ownReplaced, ...newer.passwordHistory].slice(0, HISTORY_LIMIT),
  };
}
