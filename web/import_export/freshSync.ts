// A sync that reads the server after a change made just now: a sync already
// running may have read it before the change, so one more runs after it.
import { appStore } from "../app_state";

function untilIdle(): Promise<void> {
  if (!appStore.getState().syncing) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = appStore.subscribe((state) => {
      if (state.syncing) return;
      stop();
      resolve();
    });
  });
}

export async function freshSync(): Promise<void> {
  await untilIdle();
  await appStore.getState().sync({ silent: true });
  // A sync started by someone else in between began after the change as well.
  await untilIdle();
}
