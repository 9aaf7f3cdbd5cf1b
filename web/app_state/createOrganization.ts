import { organizationKeyDigest } from "../account_flows";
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

/**
 * Makes the organisation's key and key pair here and sends them; the server
 * never sees either in clear. Answers the new organisation's id and the
 * digest of its key, which stays the organisation's key on this device.
 */
export async function createOrganization({
  name,
  billingEmail,
  collectionName,
  ownPublicKey,
}: NewOrganization): Promise<{ id: string; keyDigest: string }> {
  const orgKey = SymmetricKey.generate();
  const keyDigest = await organizationKeyDigest(orgKey);
  const pair = await generateRsaKeyPair();
  const created = await apiCreateOrganization({
    name,
    billingEmail,
    collectionName: await encryptText(collectionName || DEFAULT_COLLECTION_NAME, orgKey),
    key: await rsaEncrypt(orgKey.key, ownPublicKey),
    keys: {
      publicKey: toBase64(pair.publicKey),
      encryptedPrivateKey: serializeEncryptedString(await encryptBytes(pair.privateKey, orgKey)),
    },
  });
  return { id: created.id, keyDigest };
}
