import { CipherKind, type DecryptedCipher, type LoginUri, sshKeyChecks, verifiedUris } from "../vault_crypto";

/** The secondary text of a list row. */
export function itemSubtitle(item: DecryptedCipher): string {
  switch (item.type) {
    case CipherKind.Login:
      return item.login?.username ?? "";
    case CipherKind.Card: {
      const card = item.card;
      if (!card) return "";
      const last4 = card.number.length >= 4 ? `*${card.number.slice(-4)}` : "";
      return [card.brand, last4].filter(Boolean).join(", ");
    }
    case CipherKind.Identity: {
      const identity = item.identity;
      if (!identity) return "";
      const name = [identity.firstName, identity.lastName].filter(Boolean).join(" ");
      return name || identity.email;
    }
    case CipherKind.SshKey:
      // Only a fingerprint of the item's own public key: the server may have moved any text there.
      return item.sshKey && sshKeyChecks(item.sshKey).fingerprint ? item.sshKey.keyFingerprint : "";
    default:
      return "";
  }
}

// A scheme of the web, or a host name with a dot and a top-level name of letters;
// app identifiers and bare IP addresses do not qualify.
const LAUNCHABLE = /^(https?:\/\/|[a-z0-9-]+\.[a-z]{2,})/i;

/** The first verified web address of a login that can be opened, trimmed: what is launched and asked for an icon. */
export function launchableUri(item: DecryptedCipher): string | null {
  if (item.type !== CipherKind.Login || !item.login) return null;
  for (const { uri } of verifiedUris(item.login)) {
    const text = (uri ?? "").trim();
    if (LAUNCHABLE.test(text)) return text;
  }
  return null;
}

// The item view's looser test: untrimmed, and an IP address passes.
const VIEW_LAUNCHABLE = /^(https?:\/\/|[\w-]+\.[\w.-])/i;

/** Whether the item view offers to open this address: only a verified one. */
export function canLaunchUri(entry: LoginUri): boolean {
  return entry.verified === true && VIEW_LAUNCHABLE.test(entry.uri);
}
