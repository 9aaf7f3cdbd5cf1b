import { type ReactNode, useRef } from "react";
import { Link, Outlet, useLocation } from "react-router";
import { AccountMenu, AppLogo, FOCUS_FALLBACK, joinClasses, useAppState, useTakeLostFocus } from "../ui_foundation";
import { isRootTabPath, isTabActive, MAIN_TABS, type MainTab } from "./mainTabs";

// The frame of the unlocked app: a side rail from 768 px, bottom tabs on the
// section roots below it.

// The rail is blue in both themes, where the web view's own ring and the
// primary colour hardly show: the keyboard's place is a white line around
// the entry, clearer than the mark of the current section.
const RAIL_FOCUS = "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-white";
export function AppShell() {
  const { pathname } = useLocation();
  const email = useAppState((state) => state.account?.email ?? "");
  // A screen without a field of its own to start in: the keyboard starts in the content, not on the page body.
  const content = useRef<HTMLElement>(null);
  useTakeLostFocus(content);
  return (
    <div className="flex h-full pr-safe pl-safe">
      <nav aria-label="Main" className="hidden w-21 shrink-0 flex-col bg-linear-to-b from-brand to-brand-2 pt-safe pb-3 text-white md:flex">
        <div className="flex h-16 items-center justify-center">
          <AppLogo bare className="size-9" />
        </div>
        <div className="mt-2 flex flex-col gap-1 px-2">
          {MAIN_TABS.map((tab) => (
            <TabLink
              key={tab.to}
              tab={tab}
              path={pathname}
              className={(active) =>
                joinClasses(
                  "flex flex-col items-center gap-1 rounded-xl py-2.5 text-[11px] font-semibold",
                  RAIL_FOCUS,
                  active ? "bg-[#000219]/35 text-[#81ff45] ring-1 ring-[#81ff45]/60" : "text-white/75 hover:bg-white/10 hover:text-white",
                )
              }
            >
              {() => (
                <>
                  <tab.icon aria-hidden="true" className="size-[22px]" />
                  {tab.label}
                </>
              )}
            </TabLink>
          ))}
        </div>
        <div className="mt-auto flex flex-col items-center">
          <AccountMenu triggerClassName={joinClasses("hover:!bg-white/10", RAIL_FOCUS)} />
          <span className="sr-only">{email}</span>
        </div>
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <main ref={content} tabIndex={-1} {...FOCUS_FALLBACK} className="min-h-0 flex-1 outline-none">
          <Outlet />
        </main>
        {isRootTabPath(pathname) && (
          <nav aria-label="Tabs" className="shrink-0 border-t border-line/70 bg-surface pb-safe md:hidden">
            <div className="flex h-16">
              {MAIN_TABS.map((tab) => (
                <TabLink
                  key={tab.to}
                  tab={tab}
                  path={pathname}
                  className={(active) =>
                    joinClasses(
                      "flex flex-1 flex-col items-center justify-center gap-1 text-[11px] font-semibold",
                      active ? "text-primary" : "text-muted",
                    )
                  }
                >
                  {(active) => (
                    <>
                      <span className={joinClasses("flex h-7 w-14 items-center justify-center rounded-full", active && "bg-primary-soft")}>
                        <tab.icon aria-hidden="true" className="size-5" />
                      </span>
                      {tab.label}
                    </>
                  )}
                </TabLink>
              ))}
            </div>
          </nav>
        )}
      </div>
    </div>
  );
}

interface TabLinkProps {
  tab: MainTab;
  path: string;
  className: (active: boolean) => string;
  children: (active: boolean) => ReactNode;
}

function TabLink({ tab, path, className, children }: TabLinkProps) {
  const active = isTabActive(tab, path);
  return (
    <Link to={tab.to} aria-current={active ? "page" : undefined} className={className(active)}>
      {children(active)}
    </Link>
  );
}
