import { CardIcon, type Icon, IdentityIcon, LoginIcon, NoteIcon, SshKeyIcon, UnknownKindIcon } from "../ui_foundation";
import { CipherKind } from "../vault_crypto";

export interface ItemTypeInfo {
  label: string;
  lower: string;
  plural: string;
  icon: Icon;
}

export const ITEM_TYPE_INFO: Record<CipherKind, ItemTypeInfo> = {
  [CipherKind.Login]: { label: "Login", lower: "login", plural: "Logins", icon: LoginIcon },
  [CipherKind.Card]: { label: "Card", lower: "card", plural: "Cards", icon: CardIcon },
  [CipherKind.Identity]: { label: "Identity", lower: "identity", plural: "Identities", icon: IdentityIcon },
  [CipherKind.SecureNote]: { label: "Secure note", lower: "note", plural: "Secure notes", icon: NoteIcon },
  [CipherKind.SshKey]: { label: "SSH key", lower: "SSH key", plural: "SSH keys", icon: SshKeyIcon },
};

/** Every list of kinds in the client uses this order. */
export const ITEM_TYPE_ORDER: CipherKind[] = [
  CipherKind.Login,
  CipherKind.Card,
  CipherKind.Identity,
  CipherKind.SecureNote,
  CipherKind.SshKey,
];

/** The kind's entry, or nothing for a number outside the table. */
export function itemTypeInfo(kind: number): ItemTypeInfo | undefined {
  return (ITEM_TYPE_INFO as Record<number, ItemTypeInfo | undefined>)[kind];
}

/** Drawn for a kind outside the table. */
export const UNKNOWN_KIND_ICON = UnknownKindIcon;
