import { aes256CbcEncryptSync, hmacSha256Sync } from "./aesCbcHmac";
import { aesCbcEncryptionKey, aesCbcEncryptPiece, fileMacStream, startFileMac } from "./fileCrypto";
import { DecryptionError } from "./decryptionError";
import { concatBytes, releaseBuffer } from "../bytes";
import { randomBytes } from "./random";
import { decryptBytes, encryptBytes } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";

// Binary form of attachments and Send files: type byte, 16-byte IV,
// 32-byte MAC (type 2 only), then the ciphertext.

const HEAD = 1 + 16 + 32;
// The ciphertext must start on a 4-byte boundary of the buffer it is written into.
const SLACK = 4 - (HEAD % 4);

/** The most encryption adds to a file: the head, and a whole block of padding. */
export const FILE_OVERHEAD_BYTES = HEAD + 16;

export async function encryptFile(bytes: Uint8Array, key: SymmetricKey): Promise<Uint8Array> {
  if (key.macKey === null) {
    const value = await encryptBytes(bytes, key);
    return concatBytes(new Uint8Array([value.encType]), value.iv!, value.data);
  }
  // A file may be hundreds of megabytes: the ciphertext is written straight
  // into the file's buffer rather than copied there afterwards.
  const padded = bytes.length + 16 - (bytes.length % 16);
  const file = new Uint8Array(SLACK + HEAD + padded).subarray(SLACK);
  const iv = randomBytes(16);
  const data = file.subarray(HEAD);
  aes256CbcEncryptSync(bytes, iv, key.encKey, data);
  file[0] = 2;
  file.set(iv, 1);
  file.set(hmacSha256Sync(key.macKey, iv, data), 17);
  return file;
}

export async function decryptFile(bytes: Uint8Array, key: SymmetricKey): Promise<Uint8Array> {
  switch (bytes[0]) {
    case 2:
      return decryptBytes({ encType: 2, iv: bytes.subarray(1, 17), mac: bytes.subarray(17, 49), data: bytes.subarray(49) }, key);
    case 0:
      return decryptBytes({ encType: 0, iv: bytes.subarray(1, 17), data: bytes.subarray(17) }, key);
    default:
      throw new DecryptionError("Unsupported file encryption type");
  }
}

const PIECE = 4 * 1_048_576;

const BLOB_GROUP = 8;

/**
 * `encryptFile` of a file read piece by piece, as a Blob: neither the file
 * nor its ciphertext is ever whole in the script's memory, only a few pieces
 * of each (the Blob keeps the bytes where the web view keeps Blob data).
 * AES runs in the platform's Web Cryptography, the MAC in a worker, and the
 * next piece is read meanwhile, so the three overlap.
 */
export async function encryptFileAsBlob(source: Blob, key: SymmetricKey): Promise<Blob> {
  if (key.macKey === null)
    return new Blob([(await encryptFile(new Uint8Array(await source.arrayBuffer()), key)) as Uint8Array<ArrayBuffer>]);
  const macKey = key.macKey;
  const iv = randomBytes(16);
  const aes = await aesCbcEncryptionKey(key.encKey);
  const mac = await startFileMac(macKey);
  mac.update(iv.slice());
  // A read runs ahead while the piece before it is encrypted: its failure is
  // marked as seen at once and thrown where the piece is awaited.
  const read = (at: number) => {
    const piece = source.slice(at, Math.min(source.size, at + PIECE)).arrayBuffer();
    piece.catch(() => {});
    return piece;
  };
  const groups: Blob[] = [];
  let pending: Blob[] = [];
  let chain = iv;
  let reading = read(0);
  try {
    for (let at = 0; ; at += PIECE) {
      const last = at + PIECE >= source.size;
      const plain = new Uint8Array(await reading);
      if (!last) reading = read(at + PIECE);
      const data = await aesCbcEncryptPiece(aes, chain, plain, last);
      releaseBuffer(plain.buffer);
      if (data.length >= 16) chain = data.slice(data.length - 16);
      pending.push(new Blob([data]));
      mac.update(data);
      if (pending.length === BLOB_GROUP || last) {
        groups.push(new Blob(pending));
        pending = [];
      }
      if (last) break;
    }
  } catch (error) {
    mac.stop();
    throw error;
  }
  const ciphertext = new Blob(groups);
  const digest = await mac.digest().catch(async () => {
    // The worker went away with the pieces it was given; the Blob has them all.
    const again = await fileMacStream(macKey);
    again.update(iv);
    for (let at = 0; at < ciphertext.size; at += PIECE) again.update(new Uint8Array(await ciphertext.slice(at, at + PIECE).arrayBuffer()));
    return again.digest();
  });
  const head = new Uint8Array(HEAD);
  head[0] = 2;
  head.set(iv, 1);
  head.set(digest, 17);
  return new Blob([head, ciphertext]);
}
