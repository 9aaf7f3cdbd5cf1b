import { DecryptionError } from "./decryptionError";
import { concatBytes } from "../host_bindings/encoding";
import { decryptBytes, encryptBytes } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";

// Binary form of attachments and Send files: type byte, 16-byte IV,
// 32-byte MAC (type 2 only), then the ciphertext.

export async function encryptFile(bytes: Uint8Array, key: SymmetricKey): Promise<Uint8Array> {
  const value = await encryptBytes(bytes, key);
  return concatBytes(new Uint8Array([value.encType]), value.iv!, value.mac ?? new Uint8Array(0), value.data);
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
