import { describe, expect, it } from "vitest";
import { iconSource, imagePolicy } from "./contentPolicy";

describe("the image policy", () => {
  it.each([
    ["https://vault.example.com", "https://vault.example.com/icons/"],
    ["https://vault.example.com/", "https://vault.example.com/icons/"],
    ["https://example.com/vw", "https://example.com/vw/icons/"],
    ["http://127.0.0.1:8087", "http://127.0.0.1:8087/icons/"],
    // Policy separators in the address never reach the policy text.
    ["https://example.com/a;script-src *", "https://example.com/"],
    ["https://example.com/a,b", "https://example.com/"],
  ])("%s -> %s", (url, source) => {
    expect(iconSource(url)).toBe(source);
  });

  it.each(["", "javascript:alert(1)", "data:text/html,x", "not a url"])("admits nothing more for %j", (url) => {
    expect(imagePolicy(url)).toBeNull();
  });

  it("names the icon endpoint of every server once, leaving out what is no address", () => {
    expect(imagePolicy("https://a.example", "", "https://b.example/vw", "https://a.example/")).toBe(
      "img-src 'self' https://a.example/icons/ https://b.example/vw/icons/",
    );
  });

  it("names only the page itself and the icon endpoint", () => {
    expect(imagePolicy("https://vault.example.com")).toBe("img-src 'self' https://vault.example.com/icons/");
  });
});
