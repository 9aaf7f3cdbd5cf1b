// An account whose vault holds one item of each kind and the cases the vault
// screens' roads need, encrypted here with the client's own crypto and
// replayed through the test server's seed route.
import { toBase64 } from "../bytes";
import {
  CipherKind,
  type DecryptedCipher,
  deriveMasterKey,
  encryptBytes,
  encryptCipher,
  encryptText,
  FieldKind,
  generateRsaKeyPair,
  hashMasterPassword,
  newCipher,
  RepromptMode,
  rsaEncrypt,
  serializeEncryptedString,
  SymmetricKey,
  type UnlockedKeys,
  wrapUserKey,
  type KdfConfig,
} from "../vault_crypto";

/** The fewest PBKDF2 iterations the server accepts, so the tests spend their time on the screens. */
export const QUICK_PBKDF2: KdfConfig = { kdf: 0, kdfIterations: 100_000 };

export const EMAIL = "browser@example.test";
export const PASSWORD = "correct horse battery staple";
const ORG_ID = "0f0f0f0f-0000-4000-8000-000000000001";
const COLLECTION_ID = "0f0f0f0f-0000-4000-8000-0000000000c1";
export const FOLDER_ID = "0f0f0f0f-0000-4000-8000-0000000000f1";
export const TOTP_SECRET = "JBSWY3DPEHPK3PXP";
export const BREACHED_PASSWORD = "password123";
/** The public key line of the fixture's SSH key. */
export const SSH_PUBLIC_KEY = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJRz1BT1pVKuZA3D31Odl9JV62WffFVlhnN7YGHboeMv";

export const ID = {
  github: "0f0f0f0f-0000-4000-8000-000000000101",
  bank: "0f0f0f0f-0000-4000-8000-000000000102",
  guarded: "0f0f0f0f-0000-4000-8000-000000000103",
  card: "0f0f0f0f-0000-4000-8000-000000000104",
  identity: "0f0f0f0f-0000-4000-8000-000000000105",
  note: "0f0f0f0f-0000-4000-8000-000000000106",
  ssh: "0f0f0f0f-0000-4000-8000-000000000107",
  shared: "0f0f0f0f-0000-4000-8000-000000000108",
} as const;

function item(type: CipherKind, id: string, name: string, patch: Partial<DecryptedCipher> = {}): DecryptedCipher {
  return { ...newCipher(type), id, name, ...patch };
}

function items(): DecryptedCipher[] {
  const login = (
    id: string,
    name: string,
    details: Partial<NonNullable<DecryptedCipher["login"]>>,
    patch: Partial<DecryptedCipher> = {},
  ) => {
    const base = item(CipherKind.Login, id, name, patch);
    return { ...base, login: { ...base.login!, uris: [], ...details } };
  };
  return [
    login(
      ID.github,
      "GitHub",
      {
        username: "octocat",
        password: BREACHED_PASSWORD,
        totp: TOTP_SECRET,
        uris: [{ uri: "https://github.com/login", match: null }],
      },
      { folderId: FOLDER_ID, favorite: true },
    ),
    login(ID.bank, "Bank", { username: "saver", password: "Never-Breached-9!" }),
    login(ID.guarded, "Guarded", { username: "careful", password: "guarded-pw", totp: TOTP_SECRET }, { reprompt: RepromptMode.Password }),
    item(CipherKind.Card, ID.card, "Visa card", {
      card: { cardholderName: "Ann Other", brand: "Visa", number: "4111111111111111", expMonth: "3", expYear: "2031", code: "737" },
    }),
    item(CipherKind.Identity, ID.identity, "Passport", {
      identity: { ...newCipher(CipherKind.Identity).identity!, firstName: "Ann", lastName: "Other", email: "ann@example.test" },
    }),
    item(CipherKind.SecureNote, ID.note, "Wi-Fi", {
      notes: "Network: home",
      fields: [{ name: "pin", value: "8080", type: FieldKind.Hidden, linkedId: null }],
    }),
    item(CipherKind.SshKey, ID.ssh, "Server key", {
      sshKey: {
        privateKey: "-----BEGIN OPENSSH PRIVATE KEY-----",
        publicKey: SSH_PUBLIC_KEY,
        keyFingerprint: "SHA256:5uVjm0RWKAzyJEb5oSX3Q9I8WnXM8ZIjgOBX1Nmnfi0",
      },
    }),
  ];
}

/** The test server's seed body, with the given items beside the fixture's own. */
/**
 * The registration the test server's seed takes for an account whose keys a
 * fixture made: the password's hash, the wrapped user key and the key pair,
 * the private key encrypted under the user key.
 */
export async function seedRegistration(account: {
  email: string;
  name: string;
  password: string;
  kdf: KdfConfig;
  masterKey: Uint8Array;
  userKey: SymmetricKey;
  rsa: { publicKey: Uint8Array; privateKey: Uint8Array };
}) {
  const { email, name, password, kdf, masterKey, userKey, rsa } = account;
  return {
    email,
    name,
    masterPasswordHash: await hashMasterPassword(password, masterKey, 1),
    masterPasswordHint: null,
    key: await wrapUserKey(userKey, masterKey),
    kdf: kdf.kdf,
    kdfIterations: kdf.kdfIterations,
    kdfMemory: null,
    kdfParallelism: null,
    keys: {
      publicKey: toBase64(rsa.publicKey),
      encryptedPrivateKey: serializeEncryptedString(await encryptBytes(rsa.privateKey, userKey)),
    },
  };
}

export async function vaultFixture(extra: DecryptedCipher[] = []): Promise<{ accounts: unknown[] }> {
  const kdf = QUICK_PBKDF2;
  const masterKey = await deriveMasterKey(PASSWORD, EMAIL, kdf);
  const userKey = SymmetricKey.generate();
  const orgKey = SymmetricKey.generate();
  const rsa = await generateRsaKeyPair();
  const keys: UnlockedKeys = { userKey, orgKeys: new Map([[ORG_ID, orgKey]]) };

  const ciphers = [];
  for (const cipher of [...items(), ...extra]) {
    // The bank login carries a passkey, which must survive a move to the organisation.
    if (cipher.id === ID.bank) {
      const credential = {
        credentialId: await encryptText("bank-credential", userKey),
        keyValue: await encryptText("bank-key", userKey),
        creationDate: "2025-03-01T00:00:00.000Z",
      };
      cipher.login = { ...cipher.login!, hasPasskey: true, passkeys: { credentials: [credential], organizationId: null, key: null } };
    }
    ciphers.push({ id: cipher.id, ...(await encryptCipher(cipher, keys)) });
  }
  const shared = item(CipherKind.Login, ID.shared, "Team login", { organizationId: ORG_ID });
  ciphers.push({ id: shared.id, ...(await encryptCipher(shared, keys)), collectionIds: [COLLECTION_ID] });

  return {
    accounts: [
      {
        register: await seedRegistration({ email: EMAIL, name: "Browser Tester", password: PASSWORD, kdf, masterKey, userKey, rsa }),
        folders: [{ id: FOLDER_ID, name: await encryptText("Work", userKey) }],
        organizations: [
          {
            id: ORG_ID,
            name: "Acme",
            billingEmail: EMAIL,
            planType: 0,
            key: await rsaEncrypt(orgKey.key, rsa.publicKey),
            collectionName: await encryptText("Default collection", orgKey),
            collections: [{ id: COLLECTION_ID, name: await encryptText("Engineering", orgKey), externalId: null, groups: [], users: [] }],
          },
        ],
        ciphers,
      },
    ],
  };
}
