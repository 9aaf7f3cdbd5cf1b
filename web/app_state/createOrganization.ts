import { apiCreateOrganization } from "../server_api";
import { toBase64 } from "../bytes";
import { encryptBytes, encryptText, generateRsaKeyPair, rsaEncrypt, serializeEncryptedString, SymmetricKey } from "../vault_crypto";

export const DEFAULT_COLLECTION_NAME = "Default collection";

export interface NewOrganization {
  name: string;
  billingEmail: string;
  /** The first collection's name; empty gives the default one. */
  collectionName: string;
  /** The creator's own public key (SPKI), which the organisation key is encrypted to. */
  ownPublicKey: Uint8Array;
}

/** Makes the organisation's key and key pair here and sends them; the server never sees either in clear. */
export async function createOrganization({ name, billingEmail, collectionName, ownPublicKey }: NewOrganization): Promise<{ id: string }> {
  const orgKey = SymmetricKey.generate();
  const pair = await generateRsaKeyPair();
  return apiCreateOrganization({
    name,
    billingEmail,
    collectionName: await encryptText(collectionName || DEFAULT_COLLECTION_NAME, orgKey),
    key: await rsaEncrypt(orgKey.key, ownPublicKey),
    keys: {
      publicKey: toBase64(pair.publicKey),
      encryptedPrivateKey: serializeEncryptedString(await encryptBytes(pair.privateKey, orgKey)),
    },
  });
}
