import { describe, expect, it } from "vitest";
import { serverAddressText } from "./serverAddressText";

describe("serverAddressText", () => {
  it.each([
    ["https://127.0.0.1:53349", "https://127.0.0.1:53349"],
    ["http://127.0.0.1:8087", "http://127.0.0.1:8087"],
    ["https://vault.example.com:443/", "https://vault.example.com"],
    ["http://vault.example.com:80", "http://vault.example.com"],
    ["https://example.com/vault/", "https://example.com/vault"],
    ["not a url", "not a url"],
    ["", ""],
  ])("%s shows as %s", (address, shown) => {
    expect(serverAddressText(address)).toBe(shown);
  });
});
