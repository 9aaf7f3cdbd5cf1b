import type { AppState } from "../../app_state";
import type { ServerMember } from "../../server_api";
import { confirmDialog } from "../../ui_foundation";
import { fingerprintPhrase } from "../fingerprintPhrase";

/**
 * Confirms a member through the store once the admin has compared the key's
 * fingerprint phrase with the one the member reads in their own settings.
 * Resolves false when the admin refuses.
 */
export function confirmMember(confirm: AppState["confirmMember"], organizationId: string, member: ServerMember): Promise<boolean> {
  return confirm(organizationId, member, async (publicKey) => {
    const phrase = (await fingerprintPhrase(member.userId ?? "", publicKey)).join("-");
    return confirmDialog({
      title: "Confirm member",
      body:
        `Fingerprint phrase of ${member.email}: ${phrase}. ` +
        `Confirm only if it matches the phrase they see under "Account fingerprint phrase" in their own settings.`,
      confirmLabel: "Confirm",
      risky: true,
    });
  });
}
