import { apiConfirmMember, apiGetUserPublicKey, type ServerMember } from "../../server_api";
import { fromBase64, rsaEncrypt, type SymmetricKey } from "../../vault_crypto";
import { confirmDialog } from "../../ui_foundation/confirmDialog";
import { fingerprintPhrase } from "../fingerprintPhrase";

export const NOT_ACCEPTED_MESSAGE = "This member has not accepted the invitation yet";

/**
 * Hands a member the organisation key, encrypted to their public key, once the
 * admin has compared the key's fingerprint phrase with the one the member
 * reads in their own settings: the key comes through the server, which could
 * otherwise slip in its own. Resolves false when the admin refuses.
 */
export async function confirmMember(organizationId: string, orgKey: SymmetricKey, member: ServerMember): Promise<boolean> {
  if (!member.userId) throw new Error(NOT_ACCEPTED_MESSAGE);
  const publicKey = fromBase64((await apiGetUserPublicKey(member.userId)).publicKey);
  const phrase = (await fingerprintPhrase(member.userId, publicKey)).join("-");
  const matches = await confirmDialog({
    title: "Confirm member",
    body:
      `Fingerprint phrase of ${member.email}: ${phrase}. ` +
      `Confirm only if it matches the phrase they see under "Account fingerprint phrase" in their own settings.`,
    confirmLabel: "Confirm",
  });
  if (!matches) return false;
  await apiConfirmMember(organizationId, member.id, await rsaEncrypt(orgKey.key, publicKey));
  return true;
}
