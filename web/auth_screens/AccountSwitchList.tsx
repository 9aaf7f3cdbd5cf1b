import type { AppState } from "../app_state";
import { Avatar, LockIcon } from "../ui_foundation";

export interface AccountSwitchListProps {
  /** The accounts other than the one whose lock screen this is. */
  others: AppState["accounts"];
  onSwitch: (userId: string) => void;
}

/** The lock screen's other accounts, each opened in turn by its own lock screen. */
export function AccountSwitchList({ others, onSwitch }: AccountSwitchListProps) {
  return (
    <section className="flex flex-col gap-2 border-t border-line/60 pt-4">
      <h2 className="font-mono text-xs font-semibold tracking-wide text-eyebrow uppercase">Switch account</h2>
      {others.map((other) => (
        <button
          key={other.userId}
          type="button"
          onClick={() => onSwitch(other.userId)}
          className="flex items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-surface-2"
        >
          <Avatar name={other.name} email={other.email} color={other.avatarColor} size={28} />
          <span className="min-w-0 flex-1 truncate text-sm">{other.email}</span>
          <LockIcon aria-hidden="true" className="size-4 text-muted" />
        </button>
      ))}
    </section>
  );
}
