// Makes the demo account of `scripts/run --demo` on a running test server,
// through the client's own key flow and server client, with a fresh password
// printed for the person at the terminal.
//   npx tsx scripts/seedDemo.ts http://127.0.0.1:8087
import { apiCreateCipher, apiCreateFolder, type AccountTokens, setTokenStore } from "../server_api";
import { CipherKind, type DecryptedCipher, encryptCipher, encryptText, FieldKind, newCipher } from "../vault_crypto";
import { registerAccount } from "../account_flows";
import { generatePassphrase } from "../generators/generatePassphrase";
import { logInFromNode, useServerFromNode } from "./nodeClient";

const DEMO_EMAIL = "demo@quillock.test";

function login(
  name: string,
  details: Partial<NonNullable<DecryptedCipher["login"]>>,
  patch: Partial<DecryptedCipher> = {},
): DecryptedCipher {
  const base = newCipher(CipherKind.Login);
  return { ...base, name, ...patch, login: { ...base.login!, ...details } };
}

function demoItems(folders: { personal: string; work: string }): DecryptedCipher[] {
  const identity = newCipher(CipherKind.Identity);
  return [
    login(
      "GitHub",
      {
        username: "demo-octocat",
        password: "Tangerine-Harbour-82",
        totp: "JBSWY3DPEHPK3PXP",
        uris: [{ uri: "https://github.com/login", match: null }],
      },
      { folderId: folders.work, favorite: true },
    ),
    login(
      "Company mail",
      { username: "demo@example.com", password: "Quiet-Meadow-Lantern-5", uris: [{ uri: "https://mail.example.com", match: null }] },
      { folderId: folders.work },
    ),
    login(
      "Bank",
      { username: "demo.saver", password: "Copper-Violin-Thistle-31", uris: [{ uri: "https://bank.example.com", match: null }] },
      { folderId: folders.personal },
    ),
    login(
      "Home router",
      { username: "admin", password: "password123", uris: [{ uri: "http://192.168.1.1", match: null }] },
      {
        notes: "The router still has its factory password.",
      },
    ),
    {
      ...newCipher(CipherKind.Card, folders.personal),
      name: "Visa card",
      card: { cardholderName: "Demo User", brand: "Visa", number: "4111111111111111", expMonth: "4", expYear: "2031", code: "123" },
    },
    {
      ...identity,
      name: "Passport",
      identity: { ...identity.identity!, firstName: "Demo", lastName: "User", email: DEMO_EMAIL, passportNumber: "X1234567" },
    },
    {
      ...newCipher(CipherKind.SecureNote, folders.personal),
      name: "Wi-Fi at home",
      notes: "Network: Quillock-Home",
      fields: [{ name: "Password", value: "correct-horse-battery", type: FieldKind.Hidden, linkedId: null }],
    },
  ];
}

async function seedDemo(serverUrl: string): Promise<string> {
  useServerFromNode(serverUrl);
  const password = generatePassphrase({ numWords: 4, wordSeparator: "-", capitalize: true, includeNumber: true });
  await registerAccount({ email: DEMO_EMAIL, name: "Demo User", password, hint: "" });

  const { account, userKey } = await logInFromNode(serverUrl, DEMO_EMAIL, password);
  let tokens: AccountTokens = account.tokens;
  setTokenStore({
    get: () => tokens,
    set: (next) => void (tokens = next),
    onAuthFailure: () => {
      throw new Error("the server refused the demo account's session");
    },
  });

  const folder = async (name: string) => (await apiCreateFolder({ name: await encryptText(name, userKey) })).id;
  const folders = { personal: await folder("Personal"), work: await folder("Work") };
  const keys = { userKey, orgKeys: new Map() };
  for (const item of demoItems(folders)) await apiCreateCipher(await encryptCipher(item, keys));
  return password;
}

const serverUrl = process.argv[2];
if (!serverUrl) {
  console.error("usage: npx tsx scripts/seedDemo.ts SERVER_URL");
  process.exit(2);
}
seedDemo(serverUrl).then(
  (password) => console.log(`Demo account: ${DEMO_EMAIL}  master password: ${password}`),
  (error: unknown) => {
    console.error("Could not seed the demo account:", error instanceof Error ? error.message : error);
    process.exit(1);
  },
);
