import { execFileSync } from "node:child_process";
import { createHash, generateKeyPairSync } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { sshKeyChecks } from "./sshKeyCheck";

function sshString(bytes: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(bytes.length);
  return Buffer.concat([length, bytes]);
}

/** An Ed25519 key in the OpenSSH forms: its file, public key line and fingerprint. */
function sshKey(comment = "me@host") {
  const raw = generateKeyPairSync("ed25519").publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const blob = Buffer.concat([sshString(Buffer.from("ssh-ed25519")), sshString(raw)]);
  const file = Buffer.concat([
    Buffer.from("openssh-key-v1\0"),
    sshString(Buffer.from("none")),
    sshString(Buffer.from("none")),
    sshString(Buffer.alloc(0)),
    Buffer.from([0, 0, 0, 1]),
    sshString(blob),
    sshString(Buffer.from("the private section")),
  ]);
  const base64 = file.toString("base64").replace(/(.{70})/g, "$1\n");
  return {
    privateKey: `-----BEGIN OPENSSH PRIVATE KEY-----\n${base64}\n-----END OPENSSH PRIVATE KEY-----\n`,
    publicKey: `ssh-ed25519 ${blob.toString("base64")} ${comment}`,
    keyFingerprint: "SHA256:" + createHash("sha256").update(blob).digest("base64").replace(/=+$/, ""),
  };
}

const own = sshKey();
const other = sshKey("other@host");
const PEM = "-----BEGIN RSA PRIVATE KEY-----\nMIIEow==\n-----END RSA PRIVATE KEY-----\n";

describe("sshKeyChecks", () => {
  it.each([
    ["the key's own texts", own, [true, true]],
    ["the private key moved into the public key", { ...own, publicKey: own.privateKey }, [false, false]],
    ["a password moved into the public key", { ...own, publicKey: "sunny.meadow42x" }, [false, false]],
    ["another key's public key", { ...own, publicKey: other.publicKey, keyFingerprint: other.keyFingerprint }, [false, false]],
    ["a line whose blob names another type", { ...own, publicKey: own.publicKey.replace("ssh-ed25519", "ssh-rsa") }, [false, false]],
    ["another key's fingerprint", { ...own, keyFingerprint: other.keyFingerprint }, [true, false]],
    ["a password moved into the fingerprint", { ...own, keyFingerprint: "sunny.meadow42x" }, [true, false]],
    ["a private key of another form, which names no public key", { ...own, privateKey: PEM }, [true, true]],
  ])("%s", (_case, key, [publicKey, fingerprint]) => {
    expect(sshKeyChecks(key)).toEqual({ publicKey, fingerprint });
  });
});

describe("keys OpenSSH writes", () => {
  const dir = mkdtempSync(join(tmpdir(), "quillock-ssh-check-"));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it.each([
    ["ed25519", []],
    ["rsa", ["-b", "2048"]],
    ["ecdsa", []],
    ["ed25519", ["-N", "a passphrase"]],
  ])("%s %j holds both", (type, args) => {
    const path = join(dir, `${type}${args.length}`);
    execFileSync("ssh-keygen", ["-q", "-t", type, "-N", "", ...args, "-C", "me@host", "-f", path], { stdio: "ignore" });
    const keyFingerprint = execFileSync("ssh-keygen", ["-l", "-f", path], { encoding: "utf8" }).split(" ")[1];
    const key = { privateKey: readFileSync(path, "utf8"), publicKey: readFileSync(`${path}.pub`, "utf8").trim(), keyFingerprint };
    expect(sshKeyChecks(key)).toEqual({ publicKey: true, fingerprint: true });
  });
});
