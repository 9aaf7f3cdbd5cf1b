// The window "main": a GTK window around the web view that shows the app
// origin, with its profile folders and the hook WebDriver drives it through.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace quillock {

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Creates the window of `context`'s one window configuration, with a web
// view on a persistent profile whose content manager is `manager`, and loads
// the app origin. `context` must outlive the window. With `automation`,
// WebDriver sessions get this web view. Closing the window ends the main loop.
MainWindow create_main_window(const AppContext& context, WebKitUserContentManager* manager, bool automation);

}  // namespace quillock
