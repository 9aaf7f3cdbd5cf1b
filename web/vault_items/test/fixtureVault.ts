import { CipherKind, type DecryptedCipher, type DecryptedVault, FieldKind, newCipher } from "../../vault_crypto";

export function item(type: CipherKind, patch: Partial<DecryptedCipher> & { id: string }): DecryptedCipher {
  const base = newCipher(type);
  if (base.login) base.login.uris = [];
  return { ...base, name: patch.id, ...patch };
}

export function login(
  id: string,
  details: Partial<NonNullable<DecryptedCipher["login"]>>,
  patch: Partial<DecryptedCipher> = {},
): DecryptedCipher {
  const base = item(CipherKind.Login, { id, ...patch });
  return { ...base, login: { ...base.login!, ...details } };
}

export const ORG_A = "org-a";
export const ORG_B = "org-b";

// Small on purpose: each item exists to show one rule.
export const FIXTURE_VAULT: DecryptedVault = {
  ciphers: [
    login(
      "github",
      { username: "octo", uris: [{ uri: "https://github.com", match: null, verified: true }], totp: "JBSWY3DPEHPK3PXP" },
      { folderId: "f-work", favorite: true },
    ),
    login("bank", { username: "me@bank.example", password: "hunter2" }, { organizationId: ORG_A, collectionIds: ["c-a1"] }),
    login("broken-totp", { totp: "not base32 0189" }, { organizationId: ORG_B, collectionIds: ["c-b1"] }),
    login("old", { username: "gone" }, { deletedDate: "2026-01-01T00:00:00Z", favorite: true, folderId: "f-work" }),
    item(CipherKind.Card, {
      id: "visa",
      card: { cardholderName: "Ann Other", brand: "ViSa", number: "4111222233334444", expMonth: "3", expYear: "", code: "123" },
    }),
    item(CipherKind.Identity, {
      id: "passport",
      identity: { ...newCipher(CipherKind.Identity).identity!, email: "ann@example.org", company: "Acme", ssn: "078-05-1120" },
      notes: "Renew in spring",
    }),
    item(CipherKind.SecureNote, {
      id: "wifi",
      fields: [
        { name: "router", value: "Fritz", type: FieldKind.Text, linkedId: null },
        { name: "flag", value: "true", type: FieldKind.Boolean, linkedId: null },
        { name: "link", value: "lynx", type: FieldKind.Linked, linkedId: 100 },
        { name: "pin", value: "secretpin", type: FieldKind.Hidden, linkedId: null },
      ],
    }),
    item(CipherKind.SshKey, {
      id: "server-key",
      sshKey: {
        privateKey: "-----BEGIN",
        publicKey: "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJRz1BT1pVKuZA3D31Odl9JV62WffFVlhnN7YGHboeMv",
        keyFingerprint: "SHA256:5uVjm0RWKAzyJEb5oSX3Q9I8WnXM8ZIjgOBX1Nmnfi0",
      },
      organizationId: ORG_A,
      collectionIds: ["c-a1", "c-a2"],
    }),
  ],
  folders: [
    { id: "f-home", name: "Home", revisionDate: "" },
    { id: "f-work", name: "Work", revisionDate: "" },
  ],
  collections: [
    { id: "c-a1", organizationId: ORG_A, name: "Shared", readOnly: false, hidePasswords: false, manage: false },
    { id: "c-a2", organizationId: ORG_A, name: "Read only", readOnly: true, hidePasswords: false, manage: false },
    { id: "c-b1", organizationId: ORG_B, name: "Team B", readOnly: false, hidePasswords: false, manage: false },
  ],
  organizations: [
    { id: ORG_A, name: "Acme", enabled: true, type: 2, keyOpened: true },
    { id: ORG_B, name: "Beta", enabled: true, type: 2, keyOpened: true },
  ],
  sends: [],
};

export function ids(items: DecryptedCipher[]): string[] {
  return items.map((i) => i.id);
}
