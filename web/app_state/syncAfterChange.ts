export interface SyncingStore {
  getState(): { syncing: boolean; sync(options?: { silent?: boolean }): Promise<void> };
  subscribe(listener: (state: { syncing: boolean }) => void): () => void;
}

function whenIdle(store: SyncingStore): Promise<void> {
  return new Promise((done) => {
    const stop = store.subscribe((state) => {
      if (state.syncing) return;
      stop();
      done();
    });
  });
}

/**
 * A silent sync whose answer includes a change the server just made. A sync
 * already under way may have been answered before the change, and a new call
 * returns at once while one runs: so wait for it and run one of our own.
 */
export async function syncAfterChange(store: SyncingStore): Promise<void> {
  // The test and the call stand in one step: sync marks itself running before its first wait.
  while (store.getState().syncing) await whenIdle(store);
  await store.getState().sync({ silent: true });
}
