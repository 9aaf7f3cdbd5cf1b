import { useContext, useEffect, useRef, useState } from "react";
import { type Location, UNSAFE_DataRouterContext, useBlocker, useNavigate } from "react-router";
import { answerClose, appStore } from "../app_state";
import { Button } from "./Button";
import { Modal } from "./Modal";

export interface UnsavedChangesGuardProps {
  /** Asked at each navigation: true while the form holds changes it would lose. */
  unsaved: () => boolean;
  /** Saves the form without leaving it: the address its own Save goes to next, or null when refused (the reason is shown). */
  onSave: () => Promise<string | null>;
  /**
   * Query keys of the page around the form (the list's search beside it): a
   * navigation that changes only these keeps the form where it is, so it asks nothing.
   */
  pageKeys?: readonly string[];
}

/** What a question of the form's stands before, beside a navigation. */
type Departure = "lock" | "close";

// The open form's question before a lock the user asked for or the window's close; true when it asks.
let askBefore: ((departure: Departure) => boolean) | null = null;

/**
 * A lock the user asked for (the shortcut, a "Lock now"): a form with unsaved
 * changes asks first, as leaving it does. A lock by the time-out or the
 * system never asks; it goes through the store at once.
 */
export function requestLock(): void {
  if (askBefore?.("lock")) return;
  appStore.getState().lock();
}

/**
 * The window's close button: a form with unsaved changes asks first, as
 * leaving it does, and the window closes once it was answered Discard or Save.
 * The host is told at once whether the window may close.
 */
export function requestClose(): void {
  answerClose(!askBefore?.("close"));
}

/**
 * Asks before a navigation inside the app, or a lock the user asked for,
 * drops a form with unsaved changes: save, discard or stay. Any other lock
 * drops the form at once, so a locked vault keeps nothing of it, and the
 * next unlock of that account says the changes were discarded.
 */
export function UnsavedChangesGuard(props: UnsavedChangesGuardProps) {
  // Blocking needs the app's data router; a screen drawn on its own (tests) has none.
  return useContext(UNSAFE_DataRouterContext) ? <LeaveQuestion {...props} /> : null;
}

/** The address of the form itself: the path and the query without the page's own keys. */
function formAddress(location: Location, pageKeys: readonly string[]): string {
  const query = new URLSearchParams(location.search);
  for (const key of pageKeys) query.delete(key);
  return `${location.pathname}?${query}`;
}

const DEPARTING: Record<Departure | "leave", string> = { leave: "leaving", lock: "locking", close: "closing the window" };

function LeaveQuestion({ unsaved, onSave, pageKeys = [] }: UnsavedChangesGuardProps) {
  const navigate = useNavigate();
  // Set once the user answered a lock's question: the form then goes with nothing more asked or said.
  const lockAnswered = useRef(false);
  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      !lockAnswered.current &&
      formAddress(currentLocation, pageKeys) !== formAddress(nextLocation, pageKeys) &&
      appStore.getState().status === "unlocked" &&
      unsaved(),
  );
  // The lock or the close the question stands before; null for a navigation.
  const [departure, setDeparture] = useState<Departure | null>(null);
  const [saving, setSaving] = useState(false);
  const asking = blocker.state === "blocked" || departure !== null;

  // Read when the form goes: the form's latest answer.
  const latest = useRef(unsaved);
  latest.current = unsaved;
  useEffect(() => {
    const ask = (next: Departure) => {
      if (appStore.getState().status !== "unlocked" || !latest.current()) return false;
      setDeparture(next);
      return true;
    };
    askBefore = ask;
    const owner = appStore.getState().account?.userId;
    return () => {
      if (askBefore === ask) askBefore = null;
      // The store says so at the account's next unlock, in whichever page that is.
      if (owner && !lockAnswered.current && appStore.getState().status === "locked" && latest.current()) {
        appStore.getState().noteDiscardedAtLock(owner);
      }
    };
  }, []);

  const stay = () => {
    setDeparture(null);
    blocker.reset?.();
  };
  const discard = () => {
    if (departure === null) return blocker.proceed?.();
    if (departure === "close") return answerClose(true);
    lockAnswered.current = true;
    appStore.getState().lock();
  };
  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const next = await onSave();
      if (next === null) stay();
      else if (departure === null) blocker.proceed?.();
      else if (departure === "close") answerClose(true);
      else {
        // Where the form's own Save leads, so the unlock shows what was saved.
        lockAnswered.current = true;
        await navigate(next, { replace: true });
        appStore.getState().lock();
      }
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={asking}
      onClose={stay}
      title="Unsaved changes"
      onSubmit={() => void save()}
      footer={
        <>
          <Button type="button" variant="secondary" onClick={stay}>
            Stay
          </Button>
          <Button type="button" variant="danger" onClick={discard}>
            {departure ? `Discard and ${departure}` : "Discard"}
          </Button>
          <Button type="submit" loading={saving}>
            {departure ? `Save and ${departure}` : "Save"}
          </Button>
        </>
      }
    >
      <p className="text-[15px] text-muted">
        This form has changes that are not saved. Save them before {DEPARTING[departure ?? "leave"]}?
      </p>
    </Modal>
  );
}
