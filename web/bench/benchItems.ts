// The login item the vault benchmarks fill their vaults with: seven encrypted
// texts, a website and one old password, encrypted natively for speed.
import { createHash } from "node:crypto";
import { type CipherBody, CipherKind, deriveMasterKey, generateRsaKeyPair, SymmetricKey } from "../vault_crypto";
import { nativeEncrypt } from "../vault_crypto/test/nativeCipher";
import { seedRegistration } from "../e2e/vaultFixture";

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

/** A test-server seed of one account (PBKDF2 at `iterations`) with `count` such items; with the raw user key. */
export async function largeVaultSeed(account: { email: string; password: string; name: string; iterations: number }, count: number) {
  const kdf = { kdf: 0, kdfIterations: account.iterations } as const;
  const masterKey = await deriveMasterKey(account.password, account.email, kdf);
  const userKey = SymmetricKey.generate();
  const rsa = await generateRsaKeyPair();
  const fixture = {
    accounts: [
      {
        register: await seedRegistration({ ...account, kdf, masterKey, userKey, rsa }),
        ciphers: Array.from({ length: count }, (_, i) => itemBody(userKey.key, i)),
      },
    ],
  };
  return { fixture, userKey: userKey.key };
}
