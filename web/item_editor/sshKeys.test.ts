import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it, vi } from "vitest";
import { fromBase64 } from "../bytes";
import {
  ED25519_UNSUPPORTED_MESSAGE,
  ed25519SeedFromPkcs8,
  formatEd25519Key,
  generateSshKeyPair,
  INVALID_PUBLIC_KEY_MESSAGE,
  sshFingerprint,
} from "./sshKeys";

const base64Lines = (privateKey: string) => privateKey.split("\n").slice(1, -2);
const fileBytes = (privateKey: string) => fromBase64(base64Lines(privateKey).join(""));
const readU32 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, false);

/** The private section of a key file: after the magic, two "none" names, empty options, the count and the public blob. */
function privateSection(file: Uint8Array): Uint8Array {
  let at = 15 + 8 + 8 + 4 + 4;
  at += 4 + readU32(file, at);
  const length = readU32(file, at);
  return file.slice(at + 4, at + 4 + length);
}

describe("generateSshKeyPair", () => {
  it("writes the key file in 70-character lines, a single-space public line and its fingerprint", async () => {
    const key = await generateSshKeyPair();
    expect(key.privateKey.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----\n")).toBe(true);
    expect(key.privateKey.endsWith("\n-----END OPENSSH PRIVATE KEY-----\n")).toBe(true);
    expect(base64Lines(key.privateKey).map((line) => line.length)).toEqual([70, 70, 70, 70, 32]);
    expect(fileBytes(key.privateKey)).toHaveLength(234);
    expect(key.publicKey).toMatch(/^ssh-ed25519 [A-Za-z0-9+/]+=*$/);
    expect(key.publicKey.split(" ")).toHaveLength(2);
    expect(key.keyFingerprint).toMatch(/^SHA256:[A-Za-z0-9+/]{43}$/);
    expect(await sshFingerprint(key.publicKey)).toBe(key.keyFingerprint);
  });

  it("repeats a fresh check value inside each file", async () => {
    const checks = [];
    for (let i = 0; i < 2; i++) {
      const section = privateSection(fileBytes((await generateSshKeyPair()).privateKey));
      expect(readU32(section, 0)).toBe(readU32(section, 4));
      checks.push(readU32(section, 0));
    }
    expect(checks[0]).not.toBe(checks[1]);
  });

  it("appends a comment to the public line and pads the private section to a multiple of 8", async () => {
    const seed = new Uint8Array(32).fill(7);
    const publicKey = new Uint8Array(32).fill(9);
    for (const comment of ["", "a", "user@höst"]) {
      const key = await formatEd25519Key(seed, publicKey, comment, new Uint8Array([1, 2, 3, 4]));
      const section = privateSection(fileBytes(key.privateKey));
      expect(section.length % 8).toBe(0);
      const padding = section.slice(131 + new TextEncoder().encode(comment).length);
      expect([...padding]).toEqual(padding.length ? Array.from({ length: padding.length }, (_, i) => i + 1) : []);
      expect(key.publicKey.split(" ").slice(2).join(" ")).toBe(comment);
    }
  });

  it("refuses a platform without Ed25519 and a PKCS#8 form of another layout", async () => {
    const spy = vi.spyOn(globalThis.crypto.subtle, "generateKey").mockRejectedValueOnce(new DOMException("no", "NotSupportedError"));
    await expect(generateSshKeyPair()).rejects.toThrow(ED25519_UNSUPPORTED_MESSAGE);
    spy.mockRestore();
    const good = new Uint8Array([
      0x30,
      0x2e,
      0x02,
      0x01,
      0x00,
      0x30,
      0x05,
      0x06,
      0x03,
      0x2b,
      0x65,
      0x70,
      0x04,
      0x22,
      0x04,
      0x20,
      ...new Uint8Array(32).fill(5),
    ]);
    expect(ed25519SeedFromPkcs8(good)).toEqual(new Uint8Array(32).fill(5));
    const longer = new Uint8Array([...good, 0]);
    const otherPrefix = good.slice();
    otherPrefix[11] = 0x71;
    for (const bad of [longer, otherPrefix, good.slice(0, 47)])
      expect(() => ed25519SeedFromPkcs8(bad)).toThrow(ED25519_UNSUPPORTED_MESSAGE);
  });
});

describe("sshFingerprint", () => {
  it.each([["ssh-ed25519"], ["   "], [""]])("refuses %j", async (line) => {
    await expect(sshFingerprint(line)).rejects.toThrow(INVALID_PUBLIC_KEY_MESSAGE);
  });

  it("reads only the blob, whatever the spacing and comment", async () => {
    const { publicKey, keyFingerprint } = await generateSshKeyPair();
    const [type, blob] = publicKey.split(" ");
    expect(await sshFingerprint(`  ${type} \t  ${blob}   some comment  `)).toBe(keyFingerprint);
    await expect(sshFingerprint(`${type} not*base64`)).rejects.toThrow();
  });
});

describe("OpenSSH's own tools", () => {
  const dir = mkdtempSync(join(tmpdir(), "quillock-ssh-"));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  const keygen = (...args: string[]) => execFileSync("ssh-keygen", args, { cwd: dir, encoding: "utf8", stdio: ["pipe", "pipe", "pipe"] });

  it("reads our key: same fingerprint, same public line, and a signature that verifies", async () => {
    const key = await generateSshKeyPair("quillock-test");
    const privatePath = join(dir, "id_ed25519");
    writeFileSync(privatePath, key.privateKey, { mode: 0o600 });
    chmodSync(privatePath, 0o600);
    writeFileSync(join(dir, "id_ed25519.pub"), key.publicKey + "\n");

    expect(keygen("-l", "-f", privatePath).split(" ")[1]).toBe(key.keyFingerprint);
    expect(keygen("-y", "-f", privatePath).trim()).toBe(key.publicKey);

    const message = join(dir, "message.txt");
    writeFileSync(message, "signed by a key the client wrote\n");
    keygen("-Y", "sign", "-f", privatePath, "-n", "file", message);
    writeFileSync(join(dir, "allowed_signers"), `tester ${key.publicKey}\n`);
    const verified = execFileSync(
      "ssh-keygen",
      ["-Y", "verify", "-f", join(dir, "allowed_signers"), "-I", "tester", "-n", "file", "-s", message + ".sig"],
      { cwd: dir, encoding: "utf8", input: "signed by a key the client wrote\n" },
    );
    expect(verified).toContain("Good");
  });
});
