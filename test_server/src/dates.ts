// Dates as the server writes them: RFC 3339 in UTC with six fractional digits.

export function formatDate(ms: number): string {
  const whole = Math.floor(ms);
  const iso = new Date(whole).toISOString(); // 2025-01-02T03:04:05.123Z
  const micros = Math.floor((ms - whole) * 1000)
    .toString()
    .padStart(3, "0");
  return `${iso.slice(0, 23)}${micros}Z`;
}

export function formatOptionalDate(ms: number | null | undefined): string | null {
  return ms == null ? null : formatDate(ms);
}

const rfc3339 = /^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$/;

/** Milliseconds of an RFC 3339 text with offset, or null when it is not one. */
export function parseRfc3339(text: unknown): number | null {
  if (typeof text !== "string" || !rfc3339.test(text)) return null;
  const ms = Date.parse(text.replace(" ", "T"));
  return Number.isNaN(ms) ? null : ms;
}
