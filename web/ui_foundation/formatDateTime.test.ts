import { describe, expect, it } from "vitest";
import { formatDateTime } from "./formatDateTime";

describe("formatDateTime", () => {
  it("is empty for a missing value", () => {
    expect(formatDateTime("")).toBe("");
    expect(formatDateTime(null)).toBe("");
    expect(formatDateTime(undefined)).toBe("");
  });

  it("uses the medium date and short time of the locale", () => {
    const value = "2025-01-02T03:04:05.123456Z";
    const expected = new Date(value).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
    expect(formatDateTime(value)).toBe(expected);
  });

  it("gives the platform's text for an unreadable value", () => {
    expect(formatDateTime("yesterday-ish")).toBe("Invalid Date");
  });
});
