import { useEffect, useMemo, useState } from "react";
import { createHashRouter, RouterProvider } from "react-router";
import { AppRoutes } from "./AppRoutes";
import { appStore, autoUnlockAtStart } from "../app_state";
import { prepareDeviceInfo } from "../server_api";
import { ConfirmHost, RepromptHost, requestClose, Spinner, Toaster, useAppState } from "../ui_foundation";
import { firstRoutePath } from "./firstRoute";
import { preloadSectionScreens } from "./sectionScreens";
import { useAppliedTheme } from "./useAppliedTheme";
import { useBackgroundSync } from "./useBackgroundSync";
import { useClipboardKeys } from "./useClipboardKeys";
import { useInactivityTimeout } from "./useInactivityTimeout";
import { setShortcutNavigation, useKeyboardShortcuts } from "./useKeyboardShortcuts";

// The automatic unlock runs once per page, also when a development check
// mounts the root twice.
let startUp: Promise<unknown> | null = null;
function startOnce(): Promise<unknown> {
  startUp ??= Promise.resolve().then(autoUnlockAtStart);
  return startUp;
}

export function App() {
  useAppliedTheme();
  useInactivityTimeout();
  useBackgroundSync();
  useKeyboardShortcuts();
  useClipboardKeys();
  const [ready, setReady] = useState(false);
  const renewing = useAppState((state) => state.renewing);

  // The window's close button asks the page before the window goes.
  useEffect(() => {
    window.addEventListener("quillock-close-request", requestClose);
    return () => window.removeEventListener("quillock-close-request", requestClose);
  }, []);

  useEffect(() => {
    const settle = () => {
      const first = firstRoutePath(appStore.getState().status, window.location.hash);
      if (first !== null) window.history.replaceState(window.history.state, "", `#${first}`);
      setReady(true);
    };
    startOnce().then(settle, settle);
  }, []);

  // The sections' code, and the device's facts the first request sends, load once the first
  // screen is on the screen, not before it.
  useEffect(() => {
    if (!ready) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const prepare = () => {
      void preloadSectionScreens();
      prepareDeviceInfo();
    };
    const frame = requestAnimationFrame(() => (timer = setTimeout(prepare)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [ready]);

  // A data router, so a form can ask before a navigation drops its changes; made once the first route is settled.
  const router = useMemo(() => (ready ? createHashRouter([{ path: "*", element: <RoutedApp /> }]) : null), [ready]);

  useEffect(() => {
    if (!router) return;
    setShortcutNavigation((path) => void router.navigate(path));
    return () => setShortcutNavigation(null);
  }, [router]);

  // A lock or a log-out hands over to a new page, which shows the next screen.
  if (!router || renewing) {
    return (
      <div className="flex h-full items-center justify-center">
        <Spinner className="size-8" />
      </div>
    );
  }
  // Route changes render at once, as with the plain hash router, not in a transition behind the click.
  return <RouterProvider router={router} useTransitions={false} />;
}

/** While the data folder cannot take writes, above every screen: what is changed now does not last. */
function StorageProblem() {
  const problem = useAppState((state) => state.storageProblem);
  if (problem === null) return null;
  return (
    <div role="alert" className="fixed inset-x-0 top-0 z-60 bg-danger px-4 py-2 text-center text-sm font-medium text-white">
      {problem}
    </div>
  );
}

function RoutedApp() {
  return (
    <>
      <StorageProblem />
      <AppRoutes />
      <Toaster />
      <ConfirmHost />
      <RepromptHost />
    </>
  );
}
