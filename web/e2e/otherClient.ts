// A second client of an account, in this process beside the window: it reads
// and changes items on the server as another device would, with the client's
// own crypto, keeping the password history as a client does, and makes
// organisations under keys of the test's choosing.
import { buildUnlockedKeys, changeMasterPassword, decryptPrivateKey } from "../account_flows";
import {
  type AccountTokens,
  apiCreateOrganization,
  apiCreateOrgCipher,
  apiGetCollections,
  apiSyncBody,
  apiUpdateCipher,
  readSyncBody,
  setTokenStore,
} from "../server_api";
import { logInFromNode, useServerFromNode } from "../scripts/nodeClient";
import {
  type DecryptedCipher,
  decryptCipher,
  encryptBytes,
  encryptCipher,
  encryptText,
  generateRsaKeyPair,
  publicKeyFromPrivate,
  rsaEncrypt,
  serializeEncryptedString,
  type SymmetricKey,
  updatePasswordHistory,
} from "../vault_crypto";
import { toBase64 } from "../bytes";

export interface OtherClient {
  /** The item as the server holds it now. */
  item(id: string): Promise<DecryptedCipher>;
  /** Saves the item as `change` makes it from the server's copy. */
  edit(id: string, change: (item: DecryptedCipher) => DecryptedCipher): Promise<void>;
  /** Makes an organisation under `key`, owned by the account, with `items` in its first collection; gives the items' ids. */
  createOrganization(name: string, key: SymmetricKey, items: DecryptedCipher[]): Promise<string[]>;
  /** Changes the account's master password, which ends every session of it, this client's too. */
  changePassword(next: string): Promise<void>;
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
  const synced = async () => readSyncBody(await apiSyncBody());
  const stored = async (id: string) => {
    const data = await synced();
    const keys = (await buildUnlockedKeys(userKey, data, data.profile.privateKey, null)).keys;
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
    changePassword: (next) => changeMasterPassword(account, userKey, password, next, ""),
    async createOrganization(name, key, items) {
      const privateKey = await decryptPrivateKey((await synced()).profile.privateKey, userKey);
      if (!privateKey) throw new Error("the other client cannot open the account's private key");
      const pair = await generateRsaKeyPair();
      const { id } = await apiCreateOrganization({
        name,
        billingEmail: email,
        collectionName: await encryptText("Default collection", key),
        key: await rsaEncrypt(key.key, await publicKeyFromPrivate(privateKey)),
        keys: {
          publicKey: toBase64(pair.publicKey),
          encryptedPrivateKey: serializeEncryptedString(await encryptBytes(pair.privateKey, key)),
        },
      });
      const [collection] = await apiGetCollections(id);
      const keys = { userKey, orgKeys: new Map([[id, key]]) };
      const ids = [];
      for (const item of items) {
        const cipher = await encryptCipher({ ...item, organizationId: id }, keys);
        ids.push((await apiCreateOrgCipher({ cipher, collectionIds: [collection.id] })).id);
      }
      return ids;
    },
  };
}
