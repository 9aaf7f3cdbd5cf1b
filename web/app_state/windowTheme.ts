// GTK draws some of the window itself (a select's drop-down list, the file
// dialogs), and knows nothing of the page's theme unless it is told.
import { hasHost, hostCommands } from "../host_bindings";

/** Tells the host the theme the page shows, for what GTK draws; a failure leaves GTK's own theme. */
export function tellWindowTheme(dark: boolean): void {
  if (hasHost()) hostCommands.setWindowTheme(dark).catch(() => {});
}
