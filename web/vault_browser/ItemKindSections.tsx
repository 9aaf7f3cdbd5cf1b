import type { ReactNode } from "react";
import { CipherKind, type DecryptedCipher } from "../vault_crypto";
import { CardViewSection } from "./CardViewSection";
import { IdentityViewSections } from "./IdentityViewSections";
import { LoginViewSections } from "./LoginViewSections";
import { SshKeyViewSection } from "./SshKeyViewSection";

/** The sections of the item's kind; nothing for a secure note or a kind without its details. */
export function ItemKindSections({ item }: { item: DecryptedCipher }): ReactNode {
  const { login, card, identity, sshKey } = item;
  if (item.type === CipherKind.Login && login) return <LoginViewSections item={item} login={login} />;
  if (item.type === CipherKind.Card && card) return <CardViewSection card={card} />;
  if (item.type === CipherKind.Identity && identity) return <IdentityViewSections identity={identity} />;
  if (item.type === CipherKind.SshKey && sshKey) return <SshKeyViewSection sshKey={sshKey} />;
  return null;
}
