import { DECRYPTION_FAILED_NAME } from "./decryptedCipher";
import { decryptOrEmpty } from "./optionalText";
import { ownerKey, type UnlockedKeys } from "./unlockedKeys";

export interface ServerCollection {
  id: string;
  organizationId: string;
  /** Encrypted under the organisation key. */
  name?: string | null;
  readOnly: boolean;
  hidePasswords: boolean;
  manage?: boolean | null;
}

export interface DecryptedCollection {
  id: string;
  organizationId: string;
  name: string;
  readOnly: boolean;
  hidePasswords: boolean;
  manage: boolean;
}

export async function decryptCollection(server: ServerCollection, keys: UnlockedKeys): Promise<DecryptedCollection> {
  let name: string;
  try {
    name = await decryptOrEmpty(server.name, ownerKey(keys, server.organizationId));
  } catch {
    name = DECRYPTION_FAILED_NAME;
  }
  return {
    id: server.id,
    organizationId: server.organizationId,
    name,
    readOnly: server.readOnly,
    hidePasswords: server.hidePasswords,
    manage: server.manage ?? false,
  };
}
