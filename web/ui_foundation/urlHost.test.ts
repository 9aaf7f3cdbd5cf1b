import { describe, expect, it } from "vitest";
import { formatDateTime } from "./formatDateTime";
import { urlHost } from "./urlHost";

describe("urlHost", () => {
  it.each([
    ["https://vault.example.com/", "vault.example.com"],
    ["https://vault.example.com:8443/path", "vault.example.com:8443"],
    ["https://vault.example.com:443", "vault.example.com"],
    ["http://127.0.0.1:80", "127.0.0.1"],
    ["http://127.0.0.1:8087", "127.0.0.1:8087"],
    ["vault.example.com", "vault.example.com"],
    ["not a url", "not a url"],
  ])("%s -> %s", (text, host) => {
    expect(urlHost(text)).toBe(host);
  });
});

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
