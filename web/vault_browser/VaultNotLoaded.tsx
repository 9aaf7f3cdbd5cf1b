import { Button, EmptyState, MessageLines } from "../ui_foundation";
import { HourglassIcon, ShieldAlertIcon } from "./icons";

export interface VaultSyncStateProps {
  /** Why the last sync failed, or null. */
  failure: string | null;
  syncing: boolean;
  onRetry: () => void;
}

/**
 * The list's place while no copy of the vault has been read: the first load,
 * or why it failed with a way to try again. No counts and no empty list, which
 * would tell the user that their items are gone.
 */
export function VaultNotLoaded({ failure, syncing, onRetry }: VaultSyncStateProps) {
  if (syncing && failure === null) return <VaultLoading />;
  return (
    <div role="alert">
      <EmptyState
        icon={<ShieldAlertIcon className="size-12" />}
        title="The vault could not be loaded"
        body={failure ?? undefined}
        action={
          <Button variant="secondary" loading={syncing} onClick={onRetry}>
            Try again
          </Button>
        }
      />
    </div>
  );
}

/**
 * A still mark: with the web view's compositing off, an animation repaints on
 * the page's thread every frame and slows the very load it stands for.
 */
function VaultLoading() {
  return <EmptyState icon={<HourglassIcon aria-hidden="true" className="size-10 text-primary" />} title="Loading the vault" />;
}

/** A quiet line over the vault a stored copy shows, while the server cannot be synced with. */
export function VaultSyncNotice({ failure, syncing, onRetry }: VaultSyncStateProps) {
  if (failure === null) return null;
  return (
    <p role="status" className="flex flex-wrap items-center gap-x-2 px-4 pb-2 text-xs text-muted">
      <span>
        <MessageLines text={`Could not sync: ${failure}`} />
      </span>
      <Button variant="link" size="sm" className="!h-auto" loading={syncing} onClick={onRetry}>
        Try again
      </Button>
    </p>
  );
}
