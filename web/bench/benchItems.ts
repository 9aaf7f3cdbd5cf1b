// The login item the vault benchmarks fill their vaults with: seven encrypted
// texts, a website and one old password, encrypted natively for speed.
import { createHash } from "node:crypto";
import { type CipherBody, CipherKind } from "../vault_crypto";
import { nativeEncrypt } from "../vault_crypto/test/nativeCipher";

export function itemBody(key: Uint8Array, i: number): CipherBody {
  const enc = (text: string) => nativeEncrypt(key, text);
  const uri = `https://login${i}.example.com/signin`;
  return {
    type: CipherKind.Login,
    organizationId: null,
    folderId: null,
    favorite: false,
    reprompt: 0,
    key: null,
    name: enc(`Account number ${i}`),
    notes: enc(`Some notes for item ${i}, a sentence or two long.`),
    login: {
      username: enc(`user${i}@example.com`),
      password: enc(`Pa55-word-${i}-${i * 7}`),
      totp: enc("otpauth://totp/Example:user?secret=JBSWY3DPEHPK3PXP&issuer=Example"),
      passwordRevisionDate: null,
      uris: [{ uri: enc(uri), uriChecksum: enc(createHash("sha256").update(uri).digest("base64")), match: null }],
    },
    card: null,
    identity: null,
    secureNote: null,
    sshKey: null,
    lastKnownRevisionDate: null,
    fields: null,
    passwordHistory: [{ password: enc(`Old-password-${i}`), lastUsedDate: "2024-01-01T00:00:00.000Z" }],
  };
}
