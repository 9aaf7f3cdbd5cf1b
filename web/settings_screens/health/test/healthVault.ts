// One small vault holding a case for every rule of the health reports, in
// the vault's order (by name). Each item exists to show one rule.
import { CipherKind, type DecryptedCipher, type LoginDetails, newCipher } from "../../../vault_crypto";

export const SHARED_PASSWORD = "Shared-Pass-2024!";

function login(name: string, details: Partial<LoginDetails>, patch: Partial<DecryptedCipher> = {}): DecryptedCipher {
  const base = newCipher(CipherKind.Login);
  return { ...base, id: name.toLowerCase(), name, ...patch, login: { ...base.login!, uris: [], ...details } };
}

const site = (uri: string) => ({ uri, match: null, verified: true as const });

export const HEALTH_VAULT: DecryptedCipher[] = [
  login("Amazon", { username: "buyer", password: "kxmvtqzrwp" }),
  login("Bank", { username: "me", password: "abc" }),
  login("Blog", { password: "kxmvtqzr" }),
  { ...newCipher(CipherKind.Card), id: "card", name: "Card", notes: "http://not-a-login.example" },
  login("Case A", { password: "Case-Only-Pass-77" }),
  login("Case B", { password: "case-only-pass-77" }),
  login("Caps", { password: "Tq8#vLm2$Rz9!wXq", uris: [site("HTTP://caps.example")] }),
  login("Empty", { username: "nobody", password: "", uris: [site("https://empty.example")] }),
  login("Fencing", { username: "zorro", password: "zorro#4Kq!" }),
  login("Forum", { password: "Rw9#xQ2!zP4&", uris: [site("http://forum.example")] }),
  login("Hidden", { password: "abc", uris: [site("http://intranet.example")] }, { viewPassword: false }),
  login("Mail", { username: "postbox", password: SHARED_PASSWORD, uris: [site("https://mail.example"), site("http://mail.example/old")] }),
  login("Old", { password: "abc", uris: [site("http://old.example")] }, { deletedDate: "2026-01-01T00:00:00Z" }),
  login("Shop", { password: SHARED_PASSWORD }, { organizationId: "org-a", collectionIds: ["c-a"] }),
  login("Strong", { password: "Tq8#vLm2$Rz9!wXp" }),
  login("Team", { password: SHARED_PASSWORD }),
];
