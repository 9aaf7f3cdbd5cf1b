// One vault with every kind of item and the cases the export formats treat
// apart: folders (one unused), a trashed and an organisation item, two URIs,
// custom fields, password history, text that needs quoting.
import {
  CipherKind,
  type DecryptedCipher,
  type DecryptedFolder,
  FieldKind,
  LinkedFieldTarget,
  newCipher,
  RepromptMode,
  type ServerCipher,
  type ServerFolder,
  UriMatchMode,
} from "../../vault_crypto";

const DATES = { creationDate: "2025-01-02T03:04:05.123Z", revisionDate: "2025-02-03T04:05:06.456Z" };

export const FOLDERS: DecryptedFolder[] = [
  { id: "f0000000-0000-4000-8000-000000000001", name: "Personal", revisionDate: DATES.revisionDate },
  { id: "f0000000-0000-4000-8000-000000000002", name: "Unused", revisionDate: DATES.revisionDate },
  { id: "f0000000-0000-4000-8000-000000000003", name: 'Work, "old"', revisionDate: DATES.revisionDate },
];

function item(type: CipherKind, id: string, name: string, patch: Partial<DecryptedCipher> = {}): DecryptedCipher {
  return { ...newCipher(type), id: `c0000000-0000-4000-8000-00000000000${id}`, name, ...DATES, ...patch };
}

export function fixtureItems(): DecryptedCipher[] {
  const login = newCipher(CipherKind.Login).login!;
  return [
    item(CipherKind.Card, "1", "Bank card", {
      card: { cardholderName: "Ann Other", brand: "Visa", number: "4111111111111111", expMonth: "3", expYear: "2031", code: "" },
    }),
    item(CipherKind.Login, "2", "GitHub", {
      folderId: FOLDERS[0].id,
      favorite: true,
      reprompt: RepromptMode.Password,
      notes: "Line one\nLine two",
      login: {
        ...login,
        username: "octocat",
        password: 'p@ss,word"1',
        totp: "JBSWY3DPEHPK3PXP",
        passwordRevisionDate: "2025-02-01T00:00:00.000Z",
        uris: [
          { uri: "https://github.com/login", match: null },
          { uri: "https://gist.github.com", match: UriMatchMode.Host },
        ],
        hasPasskey: true,
        passkeys: { credentials: [{ credentialId: "2.x|y|z" }], organizationId: null, key: null },
      },
      fields: [
        { name: "Recovery", value: "alpha beta", type: FieldKind.Hidden, linkedId: null },
        { name: "Remember", value: "true", type: FieldKind.Boolean, linkedId: null },
        { name: "User", value: "", type: FieldKind.Linked, linkedId: LinkedFieldTarget.Username },
      ],
      passwordHistory: [
        { password: "older-pass", lastUsedDate: "2025-01-20T10:00:00.000Z" },
        { password: "oldest-pass", lastUsedDate: "2025-01-10T10:00:00.000Z" },
      ],
      collectionIds: [],
    }),
    item(CipherKind.Identity, "3", "Passport", {
      identity: {
        ...newCipher(CipherKind.Identity).identity!,
        firstName: "Ann",
        lastName: "Other",
        email: "ann@example.test",
        country: "Ísland",
      },
    }),
    item(CipherKind.Login, "4", "  Padded name", { folderId: FOLDERS[2].id, login: { ...login, uris: [], username: "", password: "" } }),
    item(CipherKind.SshKey, "5", "Server key", {
      sshKey: {
        privateKey: "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----",
        publicKey: "ssh-ed25519 AAAAC3",
        keyFingerprint: "",
      },
    }),
    item(CipherKind.Login, "6", "Team login", { organizationId: "0a000000-0000-4000-8000-000000000001", collectionIds: ["c1"] }),
    item(CipherKind.Login, "7", "Thrown away", { deletedDate: "2025-03-01T00:00:00.000Z" }),
    item(CipherKind.SecureNote, "8", "Wi-Fi", {
      notes: "Network: home",
      fields: [{ name: "pin", value: "8080", type: FieldKind.Text, linkedId: null }],
    }),
  ];
}

/** The server's form of the same vault; its encrypted texts are stand-ins, kept exactly as they are. */
export function fixtureSync(): { ciphers: ServerCipher[]; folders: ServerFolder[] } {
  const enc = (label: string) => `2.${label}IV==|${label}DATA==|${label}MAC==`;
  const server = (id: string, type: CipherKind, extra: Partial<ServerCipher>): ServerCipher => ({
    id: `c0000000-0000-4000-8000-00000000000${id}`,
    type,
    organizationId: null,
    folderId: null,
    favorite: false,
    edit: true,
    viewPassword: true,
    organizationUseTotp: false,
    reprompt: 0,
    key: null,
    name: enc(`name${id}`),
    notes: null,
    login: null,
    card: null,
    identity: null,
    secureNote: null,
    sshKey: null,
    fields: [],
    passwordHistory: [],
    attachments: null,
    collectionIds: [],
    ...DATES,
    deletedDate: null,
    ...extra,
  });
  return {
    folders: FOLDERS.map((folder, index) => ({ id: folder.id, name: enc(`folder${index}`), revisionDate: folder.revisionDate })),
    ciphers: [
      server("2", CipherKind.Login, {
        folderId: FOLDERS[0].id,
        favorite: true,
        key: enc("itemkey"),
        login: {
          username: enc("user"),
          password: enc("pass"),
          totp: null,
          passwordRevisionDate: null,
          uris: [{ uri: enc("uri"), uriChecksum: enc("sum"), match: null }],
          fido2Credentials: [],
        },
        attachments: [{ id: "a1", url: "/attachments/a1", fileName: enc("file"), key: enc("akey"), size: "10", sizeName: "10 Bytes" }],
      }),
      server("6", CipherKind.Login, { organizationId: "0a000000-0000-4000-8000-000000000001", collectionIds: ["c1"] }),
      server("7", CipherKind.SecureNote, { secureNote: { type: 0 }, deletedDate: "2025-03-01T00:00:00.000Z" }),
      server("8", CipherKind.SecureNote, { secureNote: { type: 0 }, notes: enc("notes") }),
    ],
  };
}
