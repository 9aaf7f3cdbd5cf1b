// A login's website address carries a checksum of its bytes, encrypted under
// the item's key beside it. The server cannot make one for a text it moved
// into the address (a password, say), so an address is only used as one when
// its checksum holds.
import { toBase64, utf8Encode } from "../bytes";
import { constantTimeEqual } from "./primitives";
import { sha256Sync } from "./aesCbcHmac";
import type { ServerEncrypted } from "./serverCipher";
import { decryptBytesSync } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";

/** What the checksum of an address decrypts to: the base64 text of SHA-256 over its bytes, as UTF-8. */
export function uriChecksumBytes(uri: Uint8Array): Uint8Array {
  return utf8Encode(toBase64(sha256Sync(uri)));
}

/** Whether `checksum`, decrypted under the item's key, is the checksum of these address bytes; false when it is missing or unreadable. */
export function uriChecksumHolds(checksum: ServerEncrypted, uri: Uint8Array, key: SymmetricKey): boolean {
  if (!checksum) return false;
  try {
    return constantTimeEqual(decryptBytesSync(checksum, key), uriChecksumBytes(uri));
  } catch {
    return false;
  }
}
