import { type KeyboardEvent, memo } from "react";
import { ActionMenu, joinClasses, KeyIcon, useAppState } from "../ui_foundation";
import { CipherKind, type DecryptedCipher, RepromptMode } from "../vault_crypto";
import { buildItemMenu } from "./buildItemMenu";
import { MoreIcon, PaperclipIcon, StarIcon } from "./icons";
import { ItemIcon, itemSubtitle, useItemActions } from "../vault_items";
import { OwnerBadge } from "./OwnerBadge";
import { TotpBadge } from "./TotpBadge";
import { MEDIUM_WIDTH, useMinWidth } from "./useMinWidth";

export interface VaultListRowProps {
  item: DecryptedCipher;
  active: boolean;
  showOwner: boolean;
  /** True in the "Verification codes" list, where the code shows at every width. */
  totpView: boolean;
  /** The row holds its list's one Tab stop. */
  tabStop: boolean;
  /** The row's place (from 1), for a list that draws only some of its rows. */
  rowIndex?: number;
}

// Memoised: a search redraws only the rows that appear or go.
// A row of its list's grid: the item's cell (the row's own stop), then its buttons, which the list reaches by Right and Left.
export const VaultListRow = memo(function VaultListRow({ item, active, showOwner, totpView, tabStop, rowIndex }: VaultListRowProps) {
  const actions = useItemActions();
  const showTotpOnList = useAppState((s) => s.settings.showTotpOnList);
  const notNarrow = useMinWidth(MEDIUM_WIDTH);
  const live = !item.deletedDate;
  const login = item.type === CipherKind.Login ? item.login : null;
  const subtitle = itemSubtitle(item);
  const owner = showOwner && !!item.organizationId;
  // Items behind a re-prompt never show their code in the list.
  const totp = showTotpOnList && live && item.reprompt === RepromptMode.None ? login?.totp : "";
  const quickCopy = notNarrow && live && !!login?.password && item.viewPassword;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Enter" && event.target === event.currentTarget) {
      event.preventDefault();
      void actions.view(item);
    }
  };

  return (
    <div
      role="row"
      aria-rowindex={rowIndex}
      data-item-id={item.id}
      aria-current={active || undefined}
      onClick={() => void actions.view(item)}
      className={joinClasses(
        "group flex min-h-15 cursor-pointer items-center gap-3 border-b border-line/60 px-3 py-2 md:px-4",
        "has-[[data-stop-key]:focus-visible]:outline-2 has-[[data-stop-key]:focus-visible]:-outline-offset-2 has-[[data-stop-key]:focus-visible]:outline-primary",
        active ? "bg-primary-soft" : "hover:bg-surface-2",
      )}
    >
      <div
        role="gridcell"
        data-stop-key={item.id}
        tabIndex={tabStop ? 0 : -1}
        onKeyDown={onKeyDown}
        className="flex min-w-0 flex-1 items-center gap-3 self-stretch outline-none"
      >
        <ItemIcon cipher={item} size={28} />
        {/* The name has the row's width first: the code sits on the second line. */}
        <div className="flex min-w-0 flex-1 flex-col">
          <div className="flex min-w-0 items-center gap-1.5">
            <span className="truncate text-[15px] font-semibold text-fg" title={item.name}>
              {item.name}
            </span>
            {item.attachments.length > 0 && <PaperclipIcon className="size-3.5 shrink-0 text-muted" aria-label="Has attachments" />}
            {item.favorite && <StarIcon className="size-3.5 shrink-0 fill-warning text-warning" aria-label="Favorite" />}
          </div>
          {(subtitle || owner || totp) && (
            <div className="flex min-w-0 items-center gap-1.5">
              {showOwner && <OwnerBadge organizationId={item.organizationId} />}
              <span className="min-w-0 flex-1 truncate text-[13px] text-muted">{subtitle}</span>
              {totp && <TotpBadge secret={totp} always={totpView} tabIndex={-1} />}
            </div>
          )}
        </div>
      </div>
      {quickCopy && (
        // Its room is kept while it is hidden: a hover or a focus moves nothing a click may be aimed at.
        <div role="gridcell" className="invisible flex shrink-0 group-focus-within:visible group-hover:visible">
          <button
            type="button"
            aria-label="Copy password"
            title="Copy password"
            tabIndex={-1}
            onClick={(event) => {
              event.stopPropagation();
              void actions.copyPassword(item);
            }}
            className="inline-flex size-9 items-center justify-center rounded-full text-muted hover:bg-primary-soft hover:text-primary focus-visible:outline-2 focus-visible:outline-primary"
          >
            <KeyIcon className="size-[18px]" />
          </button>
        </div>
      )}
      <div role="gridcell" className="shrink-0">
        <ActionMenu
          trigger={<MoreIcon className="size-5" />}
          label="Item options"
          items={buildItemMenu(item, actions)}
          triggerTabIndex={-1}
        />
      </div>
    </div>
  );
});
