// The vault a parsed sync decrypts to, every record on this thread.
import type { SyncData } from "../../server_api";
import { decryptCipherChunk, type DecryptedVault, type UnlockedKeys } from "../../vault_crypto";
import { vaultFrom } from "../vaultFrom";

export function decryptedVault(sync: SyncData, keys: UnlockedKeys): Promise<DecryptedVault> {
  return vaultFrom(sync, decryptCipherChunk(sync.ciphers, keys), keys);
}
