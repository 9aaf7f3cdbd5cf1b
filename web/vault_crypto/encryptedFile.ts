import { aes256CbcEncryptSync, hmacSha256Sync } from "./aesCbcHmac";
import { aesCbcEncryptionKey, aesCbcEncryptPiece, type FileMac, fileMacStream, startFileMac } from "./fileCrypto";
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
 * The file's ciphertext, piece by piece: each piece is read from the Blob
 * while the one before it is encrypted (AES in the platform's Web
 * Cryptography). A failed read is marked as seen at once and thrown where
 * its piece is awaited.
 */
async function* cipherPieces(source: Blob, aes: CryptoKey, iv: Uint8Array): AsyncGenerator<Uint8Array<ArrayBuffer>> {
  const read = (at: number) => {
    const piece = source.slice(at, Math.min(source.size, at + PIECE)).arrayBuffer();
    piece.catch(() => {});
    return piece;
  };
  let chain = iv;
  let reading = read(0);
  for (let at = 0; ; at += PIECE) {
    const last = at + PIECE >= source.size;
    const plain = new Uint8Array(await reading);
    if (!last) reading = read(at + PIECE);
    const data = await aesCbcEncryptPiece(aes, chain, plain, last);
    releaseBuffer(plain.buffer);
    if (data.length >= 16) chain = data.slice(data.length - 16);
    yield data;
    if (last) return;
  }
}

/** The MAC of a file's IV and ciphertext, in a worker where one starts, else here. */
async function pieceMac(macKey: Uint8Array, iv: Uint8Array, onPage: boolean): Promise<FileMac> {
  if (onPage) {
    const mac = await fileMacStream(macKey);
    mac.update(iv);
    return { update: (part) => void mac.update(part), digest: async () => mac.digest(), stop: () => {} };
  }
  const mac = await startFileMac(macKey);
  mac.update(iv.slice());
  return mac;
}

function fileHead(iv: Uint8Array, digest: Uint8Array): Uint8Array<ArrayBuffer> {
  const head = new Uint8Array(HEAD);
  head[0] = 2;
  head.set(iv, 1);
  head.set(digest, 17);
  return head;
}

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
  const mac = await pieceMac(macKey, iv, false);
  const groups: Blob[] = [];
  let pending: Blob[] = [];
  try {
    for await (const data of cipherPieces(source, aes, iv)) {
      pending.push(new Blob([data]));
      mac.update(data);
      if (pending.length === BLOB_GROUP) {
        groups.push(new Blob(pending));
        pending = [];
      }
    }
  } catch (error) {
    mac.stop();
    throw error;
  }
  if (pending.length > 0) groups.push(new Blob(pending));
  const ciphertext = new Blob(groups);
  const digest = await mac.digest().catch(async () => {
    // The worker went away with the pieces it was given; the Blob has them all.
    const again = await fileMacStream(macKey);
    again.update(iv);
    for (let at = 0; at < ciphertext.size; at += PIECE) again.update(new Uint8Array(await ciphertext.slice(at, at + PIECE).arrayBuffer()));
    return again.digest();
  });
  return new Blob([fileHead(iv, digest), ciphertext]);
}

/** Bytes made piece by piece each time they are read, so that they are never whole: a retried request reads them anew. */
export interface PiecedBytes {
  readonly size: number;
  pieces(): AsyncGenerator<Uint8Array<ArrayBuffer>>;
}

/**
 * `encryptFile` of a file too large to hold, read piece by piece from the
 * Blob. The MAC comes before the ciphertext, so a first pass learns it; each
 * read of the result encrypts the file again as it goes, which gives the
 * same bytes (the same key and IV). The second pass makes the MAC again and
 * holds back the last piece until it matches: a file that changed on disk
 * meanwhile fails the read instead of being stored unreadable.
 */
export async function encryptFileInPieces(source: Blob, key: SymmetricKey): Promise<PiecedBytes> {
  if (key.macKey === null) {
    const file = (await encryptFile(new Uint8Array(await source.arrayBuffer()), key)) as Uint8Array<ArrayBuffer>;
    return {
      size: file.length,
      async *pieces() {
        yield file;
      },
    };
  }
  const macKey = key.macKey;
  const iv = randomBytes(16);
  const aes = await aesCbcEncryptionKey(key.encKey);
  // One pass over the file, every piece given to the MAC.
  const pass = async (onPage: boolean) => {
    const mac = await pieceMac(macKey, iv, onPage);
    try {
      for await (const data of cipherPieces(source, aes, iv)) mac.update(data);
    } catch (error) {
      mac.stop();
      throw error;
    }
    return mac;
  };
  // A worker that went away took the pieces with it: they are made again,
  // and the MAC too, here, as it is for every later read.
  let onPage = false;
  const digest = await (await pass(false)).digest().catch(async () => {
    onPage = true;
    return (await pass(true)).digest();
  });
  const head = fileHead(iv, digest);
  return {
    size: HEAD + source.size + 16 - (source.size % 16),
    async *pieces() {
      yield head.slice();
      const check = await pieceMac(macKey, iv, onPage);
      try {
        let held: Uint8Array<ArrayBuffer> | null = null;
        for await (const data of cipherPieces(source, aes, iv)) {
          if (held) yield held;
          check.update(data.slice());
          held = data;
        }
        if (!sameBytes(await check.digest(), digest)) throw new Error("The file changed while it was being sent");
        if (held) yield held;
      } finally {
        check.stop();
      }
    },
  };
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}
