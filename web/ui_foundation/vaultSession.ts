import { useEffect, useRef } from "react";
import { useAppState } from "./useAppState";

// Calls `onEnd` when the vault a dialog was opened for goes away while it is
// open: the status leaves unlocked, or another account becomes active. An
// answer from a dialog must never reach a different vault than it was asked in.
export function useVaultSessionEnd(open: boolean, onEnd: () => void): void {
  const status = useAppState((state) => state.status);
  const userId = useAppState((state) => state.account?.userId ?? null);
  const openedIn = useRef<{ status: string; userId: string | null } | null>(null);
  const handler = useRef(onEnd);
  handler.current = onEnd;

  useEffect(() => {
    if (!open) {
      openedIn.current = null;
      return;
    }
    const start = openedIn.current;
    if (start === null) {
      openedIn.current = { status, userId };
      return;
    }
    const leftUnlocked = start.status === "unlocked" && status !== "unlocked";
    if (leftUnlocked || start.userId !== userId) handler.current();
  }, [open, status, userId]);
}
