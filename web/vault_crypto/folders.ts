import { DECRYPTION_FAILED_NAME } from "./decryptedCipher";
import { decryptOrEmpty } from "./optionalText";
import type { SymmetricKey } from "./symmetricKey";

export interface ServerFolder {
  id: string;
  /** Encrypted under the user key. */
  name?: string | null;
  revisionDate: string;
}

export interface DecryptedFolder {
  id: string;
  name: string;
  revisionDate: string;
}

export async function decryptFolder(server: ServerFolder, userKey: SymmetricKey): Promise<DecryptedFolder> {
  let name: string;
  try {
    name = await decryptOrEmpty(server.name, userKey);
  } catch {
    name = DECRYPTION_FAILED_NAME;
  }
  return { id: server.id, name, revisionDate: server.revisionDate };
}
