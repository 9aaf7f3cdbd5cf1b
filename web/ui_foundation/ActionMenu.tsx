import { useEffect, useState, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "./escapeLayers";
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

export interface ActionMenuProps {
  trigger: ReactNode;
  items: ActionMenuItem[];
  label?: string;
  triggerClassName?: string;
}

export function ActionMenu({ trigger, items, label = "Options", triggerClassName }: ActionMenuProps) {
  const [anchor, setAnchor] = useState<MenuAnchor | null>(null);
  const open = anchor !== null;
  const visible = items.filter((item) => !item.hidden);
  const close = () => setAnchor(null);
  useEscapeLayer(open, close);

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

  let menu: ReactNode = null;
  if (anchor) {
    const phone = isPhoneWidth();
    const entries = visible.map((item) => (
      <button
        key={item.label}
        type="button"
        role="menuitem"
        onClick={() => choose(item)}
        className={joinClasses(
          "flex w-full items-center text-left",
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
    menu = phone ? (
      <div className="fixed inset-0 z-50 flex animate-fade flex-col justify-end bg-black/40" onClick={onLayerClick}>
        <div role="menu" aria-label={label} className="w-full animate-sheet rounded-t-2xl bg-surface pt-2 pb-safe" data-form="sheet">
          <div className="mx-auto mb-2 h-1 w-10 rounded-full bg-line" />
          {entries}
        </div>
      </div>
    ) : (
      <div className="fixed inset-0 z-50" onClick={onLayerClick}>
        <div
          role="menu"
          aria-label={label}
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
        type="button"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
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
