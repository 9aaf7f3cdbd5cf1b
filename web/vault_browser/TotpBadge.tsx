import { CopyIcon, useAppState } from "../ui_foundation";
import { formatTotpCode } from "../vault_items";
import { TotpCountdown } from "./TotpCountdown";
import { useTotp } from "./useTotp";
import { SMALL_WIDTH, useMinWidth } from "./useMinWidth";

/** The list row's copyable code; shown from 640 px unless `always`. */
export function TotpBadge({ secret, always, tabIndex }: { secret: string; always: boolean; tabIndex?: number }) {
  const copy = useAppState((state) => state.copy);
  const wideEnough = useMinWidth(SMALL_WIDTH);
  // A hidden badge runs no timer.
  const value = useTotp(always || wideEnough ? secret : null);
  if (!value) return null;
  return (
    <button
      type="button"
      title="Copy verification code"
      aria-label="Copy verification code"
      tabIndex={tabIndex}
      className={`inline-flex shrink-0 items-center gap-1.5 rounded-full border border-line bg-surface pr-2.5 pl-0.5 hover:border-primary`}
      onClick={(event) => {
        // The row beneath would open the item.
        event.stopPropagation();
        void copy(value.code, "Verification code");
      }}
    >
      <TotpCountdown remaining={value.remaining} period={value.period} size={18} />
      <span className="font-mono text-sm font-semibold text-primary">{formatTotpCode(value.code)}</span>
      <CopyIcon className="size-3.5 text-muted" />
    </button>
  );
}
