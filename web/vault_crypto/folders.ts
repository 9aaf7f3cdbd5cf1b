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
  /** Present only when the name could not be decrypted. */
  decryptionFailed?: true;
}

export async function decryptFolder(server: ServerFolder, userKey: SymmetricKey): Promise<DecryptedFolder> {
  try {
    return { id: server.id, name: await decryptOrEmpty(server.name, userKey), revisionDate: server.revisionDate };
  } catch {
    return { id: server.id, name: DECRYPTION_FAILED_NAME, revisionDate: server.revisionDate, decryptionFailed: true };
  }
}
