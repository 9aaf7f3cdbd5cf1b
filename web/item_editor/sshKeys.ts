// Ed25519 key pairs in the OpenSSH formats: the unencrypted private key file,
// the public key line and the SHA-256 fingerprint.
import { concatBytes, fromBase64, toBase64, utf8Encode } from "../bytes";
import { randomBytes, sha256, type SshKeyDetails } from "../vault_crypto";

export const ED25519_UNSUPPORTED_MESSAGE = "This platform does not support Ed25519 key generation.";
export const INVALID_PUBLIC_KEY_MESSAGE = "Invalid public key";

const KEY_TYPE = "ssh-ed25519";
const MAGIC = utf8Encode("openssh-key-v1\0");
const BEGIN_MARKER = "-----BEGIN OPENSSH PRIVATE KEY-----";
const END_MARKER = "-----END OPENSSH PRIVATE KEY-----";
const LINE_LENGTH = 70;

// PKCS#8 of an Ed25519 private key: this fixed 16-byte header, then the 32-byte seed.
const PKCS8_ED25519_PREFIX = new Uint8Array([
  0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20,
]);
const PKCS8_ED25519_LENGTH = 48;

function uint32be(n: number): Uint8Array {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, n >>> 0, false);
  return out;
}

function sshString(bytes: Uint8Array): Uint8Array {
  return concatBytes(uint32be(bytes.length), bytes);
}

/** The 32-byte seed; anything but the one known layout is refused rather than read at a guessed offset. */
export function ed25519SeedFromPkcs8(pkcs8: Uint8Array): Uint8Array {
  const prefixMatches = PKCS8_ED25519_PREFIX.every((byte, index) => pkcs8[index] === byte);
  if (pkcs8.length !== PKCS8_ED25519_LENGTH || !prefixMatches) throw new Error(ED25519_UNSUPPORTED_MESSAGE);
  return pkcs8.slice(PKCS8_ED25519_LENGTH - 32);
}

async function fingerprintOf(blob: Uint8Array): Promise<string> {
  return "SHA256:" + toBase64(await sha256(blob)).replace(/=+$/, "");
}

/** The private key file's base64 text between its marker lines, 70 characters a line. */
function armor(file: Uint8Array): string {
  const text = toBase64(file);
  const lines: string[] = [];
  for (let start = 0; start < text.length; start += LINE_LENGTH) lines.push(text.slice(start, start + LINE_LENGTH));
  return `${BEGIN_MARKER}\n${lines.join("\n")}\n${END_MARKER}\n`;
}

/** Builds the three texts of an SSH key item from a raw key pair; `check` is the private section's check value. */
export async function formatEd25519Key(
  seed: Uint8Array,
  publicKey: Uint8Array,
  comment: string,
  check: Uint8Array,
): Promise<SshKeyDetails> {
  const keyType = utf8Encode(KEY_TYPE);
  const blob = concatBytes(sshString(keyType), sshString(publicKey));
  const section = concatBytes(
    check,
    check,
    sshString(keyType),
    sshString(publicKey),
    sshString(concatBytes(seed, publicKey)),
    sshString(utf8Encode(comment)),
  );
  const padding = new Uint8Array((8 - (section.length % 8)) % 8).map((_, index) => index + 1);
  const file = concatBytes(
    MAGIC,
    sshString(utf8Encode("none")),
    sshString(utf8Encode("none")),
    sshString(new Uint8Array(0)),
    uint32be(1),
    sshString(blob),
    sshString(concatBytes(section, padding)),
  );
  return {
    privateKey: armor(file),
    publicKey: `${KEY_TYPE} ${toBase64(blob)}${comment ? ` ${comment}` : ""}`,
    keyFingerprint: await fingerprintOf(blob),
  };
}

/** A new Ed25519 key pair from the platform's cryptography, in the OpenSSH formats. */
export async function generateSshKeyPair(comment = ""): Promise<SshKeyDetails> {
  let seed: Uint8Array;
  let publicKey: Uint8Array;
  try {
    const pair = (await globalThis.crypto.subtle.generateKey({ name: "Ed25519" }, true, ["sign", "verify"])) as CryptoKeyPair;
    publicKey = new Uint8Array(await globalThis.crypto.subtle.exportKey("raw", pair.publicKey));
    seed = ed25519SeedFromPkcs8(new Uint8Array(await globalThis.crypto.subtle.exportKey("pkcs8", pair.privateKey)));
  } catch {
    throw new Error(ED25519_UNSUPPORTED_MESSAGE);
  }
  if (publicKey.length !== 32) throw new Error(ED25519_UNSUPPORTED_MESSAGE);
  return formatEd25519Key(seed, publicKey, comment, randomBytes(4));
}

/** "SHA256:…" of a public key line of any key type: only its second part, the key blob, is read. */
export async function sshFingerprint(line: string): Promise<string> {
  const parts = line.trim().split(/\s+/);
  if (parts.length < 2) throw new Error(INVALID_PUBLIC_KEY_MESSAGE);
  return fingerprintOf(fromBase64(parts[1]));
}
