import { type ActionMenuItem, CopyIcon, KeyIcon, PencilIcon } from "../ui_foundation";
import { CipherKind, type DecryptedCipher } from "../vault_crypto";
import { CloneIcon, ClockIcon, LaunchIcon, RestoreIcon, StarIcon, TrashIcon } from "./icons";
import { type ItemActions, launchableUri } from "../vault_items";

const ICON = "size-4";

/** The entries of an item's options menu; the last one is always the delete entry. */
export function buildItemMenu(item: DecryptedCipher, actions: ItemActions): ActionMenuItem[] {
  const live = !item.deletedDate;
  const login = item.type === CipherKind.Login ? item.login : null;
  const card = item.type === CipherKind.Card ? item.card : null;
  const run = (action: (item: DecryptedCipher) => Promise<void>) => () => void action(item);
  return [
    { label: "Copy username", icon: <CopyIcon className={ICON} />, onClick: run(actions.copyUsername), hidden: !(live && login?.username) },
    {
      label: "Copy password",
      icon: <KeyIcon className={ICON} />,
      onClick: run(actions.copyPassword),
      hidden: !(live && login?.password && item.viewPassword),
    },
    {
      label: "Copy verification code",
      icon: <ClockIcon className={ICON} />,
      onClick: run(actions.copyTotp),
      hidden: !(live && login?.totp),
    },
    { label: "Copy number", icon: <CopyIcon className={ICON} />, onClick: run(actions.copyNumber), hidden: !(live && card?.number) },
    { label: "Copy security code", icon: <CopyIcon className={ICON} />, onClick: run(actions.copyCode), hidden: !(live && card?.code) },
    {
      label: "Copy note",
      icon: <CopyIcon className={ICON} />,
      onClick: run(actions.copyNotes),
      hidden: !(live && item.type === CipherKind.SecureNote && item.notes),
    },
    {
      label: "Launch website",
      icon: <LaunchIcon className={ICON} />,
      onClick: run(actions.launch),
      hidden: !(live && launchableUri(item)),
    },
    {
      label: item.favorite ? "Unfavorite" : "Favorite",
      icon: <StarIcon className={ICON} />,
      onClick: run(actions.favorite),
      hidden: !live,
    },
    { label: "Edit", icon: <PencilIcon className={ICON} />, onClick: run(actions.edit), hidden: !(live && item.edit) },
    { label: "Clone", icon: <CloneIcon className={ICON} />, onClick: run(actions.clone), hidden: !(live && !item.organizationId) },
    { label: "Restore", icon: <RestoreIcon className={ICON} />, onClick: run(actions.restore), hidden: live },
    {
      label: live ? "Delete" : "Delete permanently",
      icon: <TrashIcon className={ICON} />,
      onClick: () => void actions.remove(item),
      danger: true,
      hidden: !item.edit,
    },
  ];
}
