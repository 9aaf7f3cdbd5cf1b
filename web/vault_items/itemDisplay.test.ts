import { describe, expect, it } from "vitest";
import { CipherKind, newCipher, type SshKeyDetails } from "../vault_crypto";
import { canLaunchUri, itemSubtitle, launchableUri } from "./itemDisplay";
import { FIXTURE_VAULT, item, login } from "./test/fixtureVault";

const byId = (id: string) => FIXTURE_VAULT.ciphers.find((c) => c.id === id)!;

function card(brand: string, number: string) {
  return item(CipherKind.Card, { id: "c", card: { ...newCipher(CipherKind.Card).card!, brand, number } });
}

function identity(firstName: string, lastName: string, email: string) {
  return item(CipherKind.Identity, { id: "i", identity: { ...newCipher(CipherKind.Identity).identity!, firstName, lastName, email } });
}

function sshKey(change: Partial<SshKeyDetails>) {
  const key = byId("server-key");
  return { ...key, sshKey: { ...key.sshKey!, ...change } };
}

describe("itemSubtitle", () => {
  it.each([
    ["login with username", byId("github"), "octo"],
    ["login without username", login("x", {}), ""],
    ["card", card("Visa", "4111222233334444"), "Visa, *4444"],
    ["card number of 3", card("Visa", "411"), "Visa"],
    ["card without brand", card("", "12345"), "*2345"],
    ["identity names", identity("Ann", "Other", "a@b"), "Ann Other"],
    ["identity first name only", identity("Ann", "", "a@b"), "Ann"],
    ["identity without names", identity("", "", "a@b"), "a@b"],
    ["ssh key", byId("server-key"), "SHA256:5uVjm0RWKAzyJEb5oSX3Q9I8WnXM8ZIjgOBX1Nmnfi0"],
    ["ssh key whose fingerprint the server moved", sshKey({ keyFingerprint: "sunny.meadow42x" }), ""],
    ["ssh key whose public key the server moved", sshKey({ publicKey: "-----BEGIN OPENSSH PRIVATE KEY-----" }), ""],
    ["note", byId("wifi"), ""],
  ])("%s", (_, cipher, subtitle) => {
    expect(itemSubtitle(cipher)).toBe(subtitle);
  });
});

describe("launchableUri", () => {
  const withUris = (...uris: string[]) => login("l", { uris: uris.map((uri) => ({ uri, match: null, verified: true })) });
  it.each([
    [["androidapp://com.example", "  example.com/login  "], "example.com/login"],
    [["HTTPS://Example.com"], "HTTPS://Example.com"],
    [["http://10.0.0.1"], "http://10.0.0.1"],
    [["192.168.1.1"], null],
    [["localhost"], null],
    [["sub-domain.example.c0m"], "sub-domain.example.c0m"],
    [["a.b"], null],
    [[], null],
  ])("%j -> %j", (uris, expected) => {
    expect(launchableUri(withUris(...uris))).toBe(expected);
  });

  it("is nothing for other kinds", () => {
    expect(launchableUri(byId("visa"))).toBeNull();
  });

  it("passes over an address that is not verified", () => {
    const uris = [
      { uri: "sunny.meadow42x", match: null },
      { uri: "https://b.example", match: null, verified: true as const },
    ];
    expect(launchableUri(login("l", { uris }))).toBe("https://b.example");
    expect(launchableUri(login("l", { uris: uris.slice(0, 1) }))).toBeNull();
  });
});

describe("canLaunchUri (item view)", () => {
  it.each([
    ["https://x", true],
    ["192.168.1.1", true],
    ["my_host.local", true],
    [" example.com", false],
    ["androidapp://com.x", false],
    ["localhost", false],
  ])("%j -> %s", (uri, ok) => {
    expect(canLaunchUri({ uri, match: null, verified: true })).toBe(ok);
    expect(canLaunchUri({ uri, match: null })).toBe(false);
  });
});
