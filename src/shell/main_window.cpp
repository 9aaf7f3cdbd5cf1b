#include "shell/main_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/graphics_facts.h"
#include "shell/app_scheme.h"
#include "shell/profile_folders.h"

namespace quillock {

namespace {

struct WindowState {
  const AppContext* context;
  GtkWidget* window;
  WebKitWebView* view;  // the one the window shows now
  WebKitWebContext* web_context;
  WebKitUserContentManager* manager;
  bool automation;
  WebKitWebView* spare = nullptr;  // started off screen for the next renewal; owned here
  bool spare_alive = false;
};

std::string app_folder(std::string path) {
  g_mkdir_with_parents(path.c_str(), 0700);
  chmod(path.c_str(), 0700);
  return path;
}

// The main frame never leaves the app origin; links go through the opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    if (!is_app_url(webkit_uri_request_get_uri(req))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowState*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const AppContext& context = *state->context;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context.configuration.product_name.c_str());
  webkit_application_info_set_version(info, QUILLOCK_VERSION_MAJOR, QUILLOCK_VERSION_MINOR, QUILLOCK_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), state);
}

// A web view of the window's context, in a web process of its own.
WebKitWebView* make_view(WindowState* state) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state->web_context,
                                            "user-content-manager", state->manager, "is-controlled-by-automation",
                                            state->automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (!platform::composite_web_view(platform::graphics_facts())) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // Closing the page (as WebDriver does at the end of a session) closes the window.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     gtk_widget_destroy(static_cast<WindowState*>(data)->window);
                   }),
                   state);
  g_object_set_data(G_OBJECT(view), "quillock-window-state", state);
  return view;
}

}  // namespace

MainWindow create_main_window(const AppContext& context, WebKitUserContentManager* manager, bool automation) {
  // Lives as long as the process: the window is closed only when it ends.
  auto* state = new WindowState{
      &context, nullptr, nullptr, nullptr, WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)), automation};
  const std::string& id = context.configuration.identifier;
  std::string data_dir = app_folder(profile_data_folder(id));
  std::string cache_dir = app_folder(profile_cache_folder(id));
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  // Argon2id's lane workers split the lanes over one shared memory. The engine keeps
  // SharedArrayBuffer off on our custom-scheme page (COOP and COEP do not turn it on
  // there); its web processes read the option from the environment they inherit. The
  // page loads no outside script, so no other script gains the finer timer it gives.
  g_setenv("JSC_useSharedArrayBuffer", "1", TRUE);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  state->web_context = web_context;
  g_object_unref(data);
  // The page's files come from the binary's own table in memory: the engine's caches of
  // loaded resources and of left pages only hold second copies.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(web_context, *context.assets);
  if (automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), state);
  }

  state->view = make_view(state);

  const MainWindowSpec& w = context.configuration.window;
  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state->window);
  gtk_window_set_title(window, w.title.c_str());
  GdkRectangle area{0, 0, static_cast<int>(w.width), static_cast<int>(w.height)};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  const WindowSize size = fit_window(w, area);
  gtk_window_set_default_size(window, size.width, size.height);
  GdkGeometry hints{};
  hints.min_width = size.min_width;
  hints.min_height = size.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, w.resizable);
  gtk_window_set_decorated(window, w.decorations);
  if (const auto& icon = context.default_window_icon) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                 static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state->view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  gtk_widget_show_all(state->window);
  webkit_web_view_load_uri(state->view, kAppUrl);
  return MainWindow{state->window, state->view};
}

namespace {

WindowState* state_of(MainWindow& window) {
  return static_cast<WindowState*>(g_object_get_data(G_OBJECT(window.view), "quillock-window-state"));
}

// The address the window's view shows, so that the next page keeps its place
// (the lock screen over the screen that was open).
std::string shown_address(WindowState* state) {
  const char* current = webkit_web_view_get_uri(state->view);
  return is_app_url(current) ? current : kAppUrl;
}

// Puts `next` in the window in place of its view. The old view's page closes
// with it, and its web process ends: the window's context keeps no process for
// later (no back-forward or process cache at its cache model).
void show_in_place(MainWindow& window, WindowState* state, WebKitWebView* next) {
  WebKitWebView* old = state->view;
  state->view = next;
  window.view = next;
  gtk_container_remove(GTK_CONTAINER(state->window), GTK_WIDGET(old));
  gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(next));
  gtk_widget_show(GTK_WIDGET(next));
  gtk_widget_grab_focus(GTK_WIDGET(next));
}

void drop_spare(WindowState* state) {
  if (state->spare == nullptr) return;
  g_signal_handlers_disconnect_by_data(state->spare, &state->spare_alive);
  gtk_widget_destroy(GTK_WIDGET(state->spare));
  g_object_unref(state->spare);
  state->spare = nullptr;
  state->spare_alive = false;
}

}  // namespace

void renew_web_process(MainWindow& window) {
  WindowState* state = state_of(window);
  std::string address = shown_address(state);
  drop_spare(state);
  show_in_place(window, state, make_view(state));
  webkit_web_view_load_uri(state->view, address.c_str());
}

void make_spare_view(MainWindow& window, const std::string& address) {
  WindowState* state = state_of(window);
  if (state->spare != nullptr) return;
  // Held here until it is shown: a view outside any window is still loaded and run.
  state->spare = WEBKIT_WEB_VIEW(g_object_ref_sink(make_view(state)));
  state->spare_alive = true;
  g_signal_connect(state->spare, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer alive) {
                     *static_cast<bool*>(alive) = false;
                   }),
                   &state->spare_alive);
  webkit_web_view_load_uri(state->spare, address.c_str());
}

std::optional<std::string> swap_in_spare_view(MainWindow& window) {
  WindowState* state = state_of(window);
  if (state->spare == nullptr || !state->spare_alive) {
    drop_spare(state);
    return std::nullopt;
  }
  std::string address = shown_address(state);
  WebKitWebView* spare = state->spare;
  g_signal_handlers_disconnect_by_data(spare, &state->spare_alive);
  state->spare = nullptr;
  state->spare_alive = false;
  show_in_place(window, state, spare);
  g_object_unref(spare);  // the window holds it now
  return address;
}

WindowSize fit_window(const MainWindowSpec& spec, GdkRectangle area) {
  // A window manager's title bar stands outside the window's own height.
  constexpr int kTitleBar = 40;
  const int width = std::max(1, std::min(static_cast<int>(spec.width), area.width));
  const int height = std::max(1, std::min(static_cast<int>(spec.height), area.height - kTitleBar));
  return {width, height, std::min(static_cast<int>(spec.min_width), width),
          std::min(static_cast<int>(spec.min_height), height)};
}

void set_window_theme(const Invocation& message, const Responder& responder) {
  auto dark = message.args.find("dark");
  if (dark == message.args.end() || !dark->is_boolean()) {
    responder.reject("invalid args `dark` for command `set_window_theme`: expected true or false");
    return;
  }
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark->get<bool>() ? TRUE : FALSE,
               nullptr);
  responder.resolve(nullptr);
}

void ask_page_to_close(const MainWindow& window) {
  // Nothing comes back: the page answers through the bridge, as to any command.
  webkit_web_view_evaluate_javascript(window.view, "window.dispatchEvent(new Event('quillock-close-request'))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quillock
