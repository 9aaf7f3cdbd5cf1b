// An SSH key item's public key and fingerprint are shown in clear, but the
// server can move any text under the item's key into them (the private key,
// say). Each is shown as such only when it is what it says: a public key line
// (its blob naming its own type, and the private key's own where an OpenSSH
// file names one), and the fingerprint of that line.
import { fromBase64, toBase64, utf8Decode } from "../bytes";
import { sha256Sync } from "./aesCbcHmac";
import type { SshKeyDetails } from "./decryptedCipher";

const PUBLIC_LINE = /^([A-Za-z0-9@.-]+) ([A-Za-z0-9+/]+={0,2})(?: .*)?$/;
const PRIVATE_FILE = /^-----BEGIN OPENSSH PRIVATE KEY-----\s+([A-Za-z0-9+/=\s]+?)\s*-----END OPENSSH PRIVATE KEY-----\s*$/;

/** The SSH strings at the start of `bytes`, at most `count`; null where one runs past the end. */
function sshStrings(bytes: Uint8Array, count: number, from = 0): Uint8Array[] | null {
  const out: Uint8Array[] = [];
  let at = from;
  while (out.length < count) {
    if (at + 4 > bytes.length) return null;
    const length = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
    if (at + 4 + length > bytes.length) return null;
    out.push(bytes.subarray(at + 4, at + 4 + length));
    at += 4 + length;
  }
  return out;
}

function base64Bytes(text: string): Uint8Array | null {
  try {
    return fromBase64(text.replace(/\s+/g, ""));
  } catch {
    return null;
  }
}

/** The key blob of a public key line whose blob names the line's own type; null for any other text. */
function publicBlob(line: string): Uint8Array | null {
  const match = PUBLIC_LINE.exec(line.trim());
  const blob = match && base64Bytes(match[2]);
  const [type] = (blob && sshStrings(blob, 1)) ?? [];
  return type && utf8Decode(type) === match![1] ? blob : null;
}

/** The public key blob an OpenSSH private key file names in its clear header; null for another form. */
function privateFileBlob(privateKey: string): Uint8Array | null {
  const match = PRIVATE_FILE.exec(privateKey.trim());
  const file = match && base64Bytes(match[1]);
  const magic = "openssh-key-v1\0";
  if (!file || utf8Decode(file.subarray(0, magic.length)) !== magic) return null;
  // cipher name, KDF name, KDF options, then the count of keys and the first key's blob.
  const header = sshStrings(file, 3, magic.length);
  if (!header) return null;
  const afterOptions = magic.length + header.reduce((sum, part) => sum + 4 + part.length, 0);
  const [blob] = sshStrings(file, 1, afterOptions + 4) ?? [];
  return blob ?? null;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

/** Which of the item's public texts may be shown as what they say. */
export function sshKeyChecks(sshKey: SshKeyDetails): { publicKey: boolean; fingerprint: boolean } {
  const blob = publicBlob(sshKey.publicKey);
  const own = privateFileBlob(sshKey.privateKey);
  const publicKey = blob !== null && (own === null || sameBytes(own, blob));
  const fingerprint = publicKey && sshKey.keyFingerprint.trim() === "SHA256:" + toBase64(sha256Sync(blob!)).replace(/=+$/, "");
  return { publicKey, fingerprint };
}
