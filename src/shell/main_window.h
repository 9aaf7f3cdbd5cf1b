// The window "main": a GTK window around the web view that shows the app
// origin, with its profile folders and the hook WebDriver drives it through.
#pragma once

#include <gtk/gtk.h>

#include <webkit2/webkit2.h>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "shell/command.h"

namespace quillock {

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // the one it shows now: a renewal replaces it
};

// Creates the window of `context`'s one window configuration, with a web
// view on a persistent profile whose content manager is `manager`, and loads
// the app origin. `context` must outlive the window. With `automation`,
// WebDriver sessions get this web view. Closing the window ends the main loop.
MainWindow create_main_window(const AppContext& context, WebKitUserContentManager* manager, bool automation);

// Replaces `window`'s web view with a new one, in a web process of its own,
// at the app address the old one showed; the old view closes, and its web
// process ends with everything the page held.
void renew_web_process(MainWindow& window);

// Starts a web view that loads `address` off screen, in a web process of its
// own, to be shown by a later swap; nothing when one is there already.
void make_spare_view(MainWindow& window, const std::string& address);

// Shows the spare view in place of `window`'s, which closes with its web
// process; the address the old view showed, or nullopt (and no swap) when
// there is no spare or its web process ended.
std::optional<std::string> swap_in_spare_view(MainWindow& window);

// The window's size and least size in logical pixels (as GTK counts them at
// the display's scale): the configured ones, shrunk to fit `area` (the
// monitor's work area) so that no part of the window is off the screen.
struct WindowSize {
  int width, height, min_width, min_height;
};
WindowSize fit_window(const MainWindowSpec& spec, GdkRectangle area);

// The window's own command, registered in the command table by the shell
// (window_shell.cpp):
//   set_window_theme {dark: bool} -> null; GTK's own drawing (the drop-down
//   lists, the file dialogs) takes the dark or the light theme, as the page.
void set_window_theme(const Invocation& message, const Responder& responder);

// The event the page hears when the window's close button was pressed
// ("quillock-close-request" on its window); it answers with answer_close.
void ask_page_to_close(const MainWindow& window);

}  // namespace quillock
