// Straight from its own module, which component tests do not stand in for.
import { MAX_ACCOUNTS } from "../app_state";
import { ActionMenu, type ActionMenuItem } from "./ActionMenu";
import { Avatar } from "./Avatar";
import { confirmDialog } from "./confirmDialog";
import { LockIcon, LogOutIcon, SyncIcon, UserIcon, UserPlusIcon } from "./icons";
import { requestLock } from "./UnsavedChangesGuard";
import { useAppState } from "./useAppState";

export function AccountMenu({ triggerClassName }: { triggerClassName?: string }) {
  const account = useAppState((state) => state.account);
  const accounts = useAppState((state) => state.accounts);
  const switchAccount = useAppState((state) => state.switchAccount);
  const beginAddAccount = useAppState((state) => state.beginAddAccount);
  const logout = useAppState((state) => state.logout);
  const sync = useAppState((state) => state.sync);
  if (!account) return null;
  const items: ActionMenuItem[] = [
    { label: `✓ ${account.email}`, icon: <UserIcon className="size-full" />, onClick: () => {} },
    ...accounts
      .filter((other) => other.userId !== account.userId)
      .map((other) => ({
        label: `${other.email} (locked)`,
        icon: <UserIcon className="size-full" />,
        onClick: () => void switchAccount(other.userId),
      })),
    {
      label: "Add account",
      icon: <UserPlusIcon className="size-full" />,
      hidden: accounts.length >= MAX_ACCOUNTS,
      onClick: () => beginAddAccount(),
    },
    {
      label: "Sync now",
      icon: <SyncIcon className="size-full" />,
      // The store shows the outcome toast itself.
      onClick: () => void sync().catch(() => {}),
    },
    { label: "Lock now", icon: <LockIcon className="size-full" />, onClick: () => requestLock() },
    {
      label: "Log out",
      icon: <LogOutIcon className="size-full" />,
      danger: true,
      onClick: async () => {
        const confirmed = await confirmDialog({ title: "Log out", body: "Are you sure you want to log out?", confirmLabel: "Log out" });
        if (confirmed) logout();
      },
    },
  ];
  return (
    <ActionMenu
      label="Account"
      items={items}
      triggerClassName={triggerClassName}
      trigger={<Avatar name={account.name} email={account.email} color={account.avatarColor} size={32} />}
    />
  );
}
