// The window's close button asks the page first (`quillock-close-request`):
// the page answers whether the window may close now, or that it asks the user
// and answers again once they have. The host does not wait long for the first
// answer, so a page that cannot give it does not keep the window open.
import { hasHost, hostCommands } from "../host_bindings";

/** Tells the host that the window may close now (true), or that the user is asked first (false). */
export function answerClose(close: boolean): void {
  // A failed answer leaves the host's own wait to close the window.
  if (hasHost()) hostCommands.answerClose(close).catch(() => {});
}
