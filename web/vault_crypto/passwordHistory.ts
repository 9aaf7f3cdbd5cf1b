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
