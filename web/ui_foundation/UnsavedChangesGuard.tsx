import { useContext, useState } from "react";
import { type Location, UNSAFE_DataRouterContext, useBlocker } from "react-router";
import { appStore } from "../app_state";
import { Button } from "./Button";
import { Modal } from "./Modal";

export interface UnsavedChangesGuardProps {
  /** Asked at each navigation: true while the form holds changes it would lose. */
  unsaved: () => boolean;
  /** Saves the form without leaving it; true once saved, so the navigation may go on. */
  onSave: () => Promise<boolean>;
  /**
   * Query keys of the page around the form (the list's search beside it): a
   * navigation that changes only these keeps the form where it is, so it asks nothing.
   */
  pageKeys?: readonly string[];
}

/**
 * Asks before a navigation inside the app leaves a form with unsaved changes:
 * save, discard or stay. A lock is no navigation: it drops the form at once,
 * so a locked vault keeps no typed secrets.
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

function LeaveQuestion({ unsaved, onSave, pageKeys = [] }: UnsavedChangesGuardProps) {
  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      formAddress(currentLocation, pageKeys) !== formAddress(nextLocation, pageKeys) &&
      appStore.getState().status === "unlocked" &&
      unsaved(),
  );
  const [saving, setSaving] = useState(false);
  const asking = blocker.state === "blocked";

  const stay = () => blocker.reset?.();
  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      if (await onSave()) blocker.proceed?.();
      else blocker.reset?.();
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
          <Button type="button" variant="danger" onClick={() => blocker.proceed?.()}>
            Discard
          </Button>
          <Button type="submit" loading={saving}>
            Save
          </Button>
        </>
      }
    >
      <p className="text-[15px] text-muted">This form has changes that are not saved. Save them before leaving?</p>
    </Modal>
  );
}
