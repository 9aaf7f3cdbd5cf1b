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

const where = (location: Location) => location.pathname + location.search;

function LeaveQuestion({ unsaved, onSave }: UnsavedChangesGuardProps) {
  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      where(currentLocation) !== where(nextLocation) && appStore.getState().status === "unlocked" && unsaved(),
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
