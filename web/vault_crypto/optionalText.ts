import { decryptText, decryptTextSync, encryptText } from "./symmetricCrypto";
import type { SymmetricKey } from "./symmetricKey";

/** Absent, null and empty values are the empty text; they are never sent encrypted. */
export async function decryptOrEmpty(value: string | null | undefined, key: SymmetricKey): Promise<string> {
  return value ? decryptText(value, key) : "";
}

export function decryptOrEmptySync(value: string | null | undefined, key: SymmetricKey): string {
  return value ? decryptTextSync(value, key) : "";
}

export async function encryptOrNull(text: string | null | undefined, key: SymmetricKey): Promise<string | null> {
  return text ? encryptText(text, key) : null;
}
