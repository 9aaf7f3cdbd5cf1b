// A second client of an account, in this process beside the window: it reads
// and changes items on the server as another device would, with the client's
// own crypto, keeping the password history as a client does.
import { buildUnlockedKeys } from "../account_flows";
import { type AccountTokens, apiSyncBody, apiUpdateCipher, readSyncBody, setTokenStore } from "../server_api";
import { logInFromNode, useServerFromNode } from "../scripts/nodeClient";
import { type DecryptedCipher, decryptCipher, encryptCipher, updatePasswordHistory } from "../vault_crypto";

export interface OtherClient {
  /** The item as the server holds it now. */
  item(id: string): Promise<DecryptedCipher>;
  /** Saves the item as `change` makes it from the server's copy. */
  edit(id: string, change: (item: DecryptedCipher) => DecryptedCipher): Promise<void>;
}

export async function otherClient(serverUrl: string, email: string, password: string): Promise<OtherClient> {
  useServerFromNode(serverUrl);
  const { account, userKey } = await logInFromNode(serverUrl, email, password);
  let tokens: AccountTokens | null = account.tokens;
  setTokenStore({
    get: () => tokens,
    set: (next) => void (tokens = next),
    onAuthFailure: () => {
      throw new Error("the server refused the other client's session");
    },
  });
  const stored = async (id: string) => {
    const data = readSyncBody(await apiSyncBody());
    const keys = await buildUnlockedKeys(userKey, data, data.profile.privateKey);
    const found = data.ciphers.find((cipher) => cipher.id === id);
    if (!found) throw new Error(`the server holds no item ${id}`);
    return { item: await decryptCipher(found, keys), keys };
  };
  return {
    item: async (id) => (await stored(id)).item,
    async edit(id, change) {
      const { item, keys } = await stored(id);
      await apiUpdateCipher(id, await encryptCipher(updatePasswordHistory(change(structuredClone(item)), item), keys));
    },
  };
}
