// The app's main window, for the services' native dialogs. The shell owns
// it; services only borrow it as a parent, on the main loop.
#pragma once

#include <gtk/gtk.h>

namespace quillock::services {

// The first visible top-level window that is not a dialog, or null.
inline GtkWindow* main_window() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l != nullptr && found == nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_transient_for(w) == nullptr && !GTK_IS_DIALOG(w))
      found = w;
  }
  g_list_free(windows);
  return found;
}

}  // namespace quillock::services
