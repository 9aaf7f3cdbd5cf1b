// Deletion and expiration presets and the local date-and-time fields.

const DAY_MS = 86_400_000;

export const SEND_DELETION_PRESETS: readonly (readonly [string, string])[] = [
  ["1", "1 day"],
  ["2", "2 days"],
  ["3", "3 days"],
  ["7", "7 days"],
  ["14", "14 days"],
  ["30", "30 days"],
];

export const SEND_EXPIRATION_PRESETS: readonly (readonly [string, string])[] = [["", "Never"], ...SEND_DELETION_PRESETS.slice(0, 4)];

export const CUSTOM = "custom";

/** Now plus `days` days, as ISO time text in UTC. */
export function daysFromNow(days: number, now = Date.now()): string {
  return new Date(now + days * DAY_MS).toISOString();
}

const pad = (n: number) => String(n).padStart(2, "0");

/** An ISO time as the local wall-clock "YYYY-MM-DDTHH:mm" of a date-and-time field; no time gives "". */
export function toLocalDateTime(iso: string | null): string {
  if (!iso) return "";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** A field's local "YYYY-MM-DDTHH:mm" as ISO time text in UTC; null when empty or unreadable. */
export function fromLocalDateTime(value: string): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value);
  if (!match) return null;
  const [year, month, day, hours, minutes] = match.slice(1).map(Number);
  const date = new Date(year, month - 1, day, hours, minutes);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}
