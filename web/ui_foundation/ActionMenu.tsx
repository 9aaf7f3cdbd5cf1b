import { type KeyboardEvent, type MouseEvent, type ReactNode, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "./escapeLayers";
import { focusByKey } from "./focusByKey";
import { joinClasses } from "./joinClasses";
import { isPhoneWidth } from "./viewport";

export interface ActionMenuItem {
  label: string;
  icon?: ReactNode;
  onClick: () => void;
  danger?: boolean;
  hidden?: boolean;
}

export interface MenuAnchor {
  top: number;
  left: number;
  up: boolean;
  start: boolean;
}

const ENTRY_HEIGHT = 44;

// Where the popover hangs: below the trigger's right edge, or left-aligned near
// the window's left edge, or opening upwards when the entries would not fit.
export function menuAnchor(
  rect: { top: number; bottom: number; left: number; right: number },
  entries: number,
  window: { innerWidth: number; innerHeight: number },
): MenuAnchor {
  const up = rect.bottom + ENTRY_HEIGHT * entries + 16 > window.innerHeight;
  const start = rect.right < 260;
  return {
    up,
    start,
    top: up ? rect.top : rect.bottom,
    left: start ? rect.left : Math.min(rect.right, window.innerWidth - 8),
  };
}

/** The entry the focus goes to for a key pressed on entry `at` of `count`; null for a key the menu leaves alone. */
export function menuEntryAfterKey(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return (at + 1) % count;
    case "ArrowUp":
      return at <= 0 ? count - 1 : at - 1;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export interface ActionMenuProps {
  trigger: ReactNode;
  items: ActionMenuItem[];
  label?: string;
  triggerClassName?: string;
  /** -1 where a list walks its rows' buttons by the arrow keys and keeps them out of the Tab order. */
  triggerTabIndex?: number;
}

// A menu button as desktop menus behave: opening puts the focus on the first
// entry, the arrow keys, Home and End walk the entries, Enter chooses, and
// Escape, Tab or any other way of closing gives the focus back to the button.
// The entries take no Tab stop of their own, so they never trail the page's Tab order.
export function ActionMenu({ trigger, items, label = "Options", triggerClassName, triggerTabIndex }: ActionMenuProps) {
  const [anchor, setAnchor] = useState<MenuAnchor | null>(null);
  const open = anchor !== null;
  const visible = items.filter((item) => !item.hidden);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const menuId = useId();
  const close = () => {
    setAnchor(null);
    button.current?.focus({ preventScroll: true });
  };
  useEscapeLayer(open, close);

  useLayoutEffect(() => {
    if (open) panel.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
  }, [open]);

  useEffect(() => {
    if (!open) return;
    window.addEventListener("resize", close);
    return () => window.removeEventListener("resize", close);
  }, [open]);

  const toggle = (event: MouseEvent<HTMLButtonElement>) => {
    // A menu inside a clickable row must not activate the row.
    event.stopPropagation();
    if (open) return close();
    setAnchor(menuAnchor(event.currentTarget.getBoundingClientRect(), visible.length, window));
  };

  const choose = (item: ActionMenuItem) => {
    close();
    item.onClick();
  };

  const onLayerClick = (event: MouseEvent) => {
    event.stopPropagation();
    if (event.target === event.currentTarget) close();
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "Tab") {
      event.preventDefault();
      event.stopPropagation();
      return close();
    }
    const entries = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="menuitem"]')];
    const next = menuEntryAfterKey(event.key, entries.indexOf(document.activeElement as HTMLElement), entries.length);
    if (next === null) return;
    event.preventDefault();
    // A list around the menu's button walks its rows by the same keys.
    event.stopPropagation();
    focusByKey(entries[next]);
  };

  let menu: ReactNode = null;
  if (anchor) {
    const phone = isPhoneWidth();
    const entries = visible.map((item) => (
      <button
        key={item.label}
        type="button"
        role="menuitem"
        tabIndex={-1}
        onClick={() => choose(item)}
        // The pointer and the keyboard share one highlighted entry, as in desktop menus.
        onPointerMove={(event) => event.currentTarget.focus({ preventScroll: true })}
        className={joinClasses(
          "flex w-full items-center text-left outline-none focus:bg-primary-soft",
          phone ? "h-13 gap-3 px-5 text-base active:bg-primary-soft" : "gap-3 px-4 py-2 text-sm hover:bg-primary-soft",
          item.danger ? "text-danger" : "text-fg",
        )}
      >
        <span className={joinClasses("flex shrink-0 justify-center", phone ? "w-5" : "w-4", item.danger ? "text-danger" : "text-muted")}>
          {item.icon}
        </span>
        <span className="min-w-0 flex-1 truncate">{item.label}</span>
      </button>
    ));
    const panelProps = { ref: panel, id: menuId, role: "menu", "aria-label": label, onKeyDown: onMenuKeyDown };
    menu = phone ? (
      <div className="fixed inset-0 z-50 flex animate-fade flex-col justify-end bg-black/40" onClick={onLayerClick}>
        <div {...panelProps} className="w-full animate-sheet rounded-t-2xl bg-surface pt-2 pb-safe" data-form="sheet">
          <div className="mx-auto mb-2 h-1 w-10 rounded-full bg-line" />
          {entries}
        </div>
      </div>
    ) : (
      <div className="fixed inset-0 z-50" onClick={onLayerClick}>
        <div
          {...panelProps}
          data-form="popover"
          className="absolute min-w-52 animate-fade rounded-xl border border-line bg-surface py-1.5 shadow-lg"
          style={{
            top: anchor.top,
            left: anchor.left,
            transform: `translate(${anchor.start ? "0" : "-100%"}, ${anchor.up ? "calc(-100% - 4px)" : "4px"})`,
          }}
        >
          {entries}
        </div>
      </div>
    );
  }

  return (
    <>
      <button
        ref={button}
        type="button"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        tabIndex={triggerTabIndex}
        onClick={toggle}
        className={joinClasses(
          "inline-flex size-9 shrink-0 items-center justify-center rounded-full text-muted transition-colors hover:bg-primary-soft hover:text-primary",
          triggerClassName,
        )}
      >
        {trigger}
      </button>
      {menu && createPortal(menu, document.body)}
    </>
  );
}
