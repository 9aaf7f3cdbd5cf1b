#include "shell/window_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "config/asset_serving.h"
#include "shell/command_router.h"
#include "shell/page_scripts.h"

namespace quillock {

namespace {

constexpr char kScheme[] = "quillock";
constexpr char kAppUrl[] = "quillock://localhost/";
constexpr char kChannel[] = "quillock";

bool is_app_url(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, kAppUrl); }

std::string app_folder(const char* base, const std::string& identifier) {
  gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  g_mkdir_with_parents(out.c_str(), 0700);
  chmod(out.c_str(), 0700);
  return out;
}

}  // namespace

void fail_process(const std::string& message) {
  std::fprintf(stderr, "quillock: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

struct App::Impl {
  AppContext context;
  ShellOptions options;
  std::string invoke_key;
  std::vector<ServiceRegistration> services;
  std::function<bool(Invocation, Responder)> handler;
  std::function<std::optional<std::string>()> hook;
  CommandRoutes routes;

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;

  const MainWindowSpec& spec() const { return context.configuration.windows.front(); }

  // --- serving the app origin from the embedded table ---
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
      if (uri) g_uri_unref(uri);
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    assets::AssetResponse served = assets::serve_asset(*self->context.assets, g_uri_get_path(uri));
    g_uri_unref(uri);

    auto* bytes = new std::vector<std::uint8_t>(std::move(served.body));
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, served.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(assets::kAppOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
  }

  // --- the command bridge ---
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    Responder responder([js, reply](Answer answer) {
      if (answer.ok) {
        JSCValue* result = jsc_value_new_from_json(js, answer.value.dump().c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });

    char* json_text = jsc_value_to_json(value, 0);
    nlohmann::json message = nlohmann::json::parse(json_text ? json_text : "null", nullptr, false);
    g_free(json_text);
    auto parsed = parse_bridge_message(message, self->invoke_key);
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      responder.reject(*refusal);
      return TRUE;
    }
    Invocation invocation = std::get<Invocation>(std::move(parsed));
    invocation.window_label = self->spec().label;
    invocation.webview_label = self->spec().label;
    // Only the app's own page may command the host.
    bool local = is_app_url(webkit_web_view_get_uri(self->view));
    route_command(self->routes, std::move(invocation), local, responder);
    return TRUE;
  }

  // The main frame never leaves the app origin; links go through the opener.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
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

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Impl*>(data)->view;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context.configuration.product_name.c_str());
    webkit_application_info_set_version(info, self->context.package.version.major, self->context.package.version.minor,
                                        self->context.package.version.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
  }

  WebKitUserContentManager* make_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    std::vector<std::string> scripts{bridge_script(invoke_key)};
    for (const auto& s : services)
      if (s.page_script) scripts.push_back(*s.page_script);
    const gchar* allow[] = {"quillock://localhost/*", nullptr};
    for (const auto& source : scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    }
    g_signal_connect(manager, "script-message-with-reply-received::quillock", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel, nullptr);
    return manager;
  }

  void create_window() {
    const std::string& id = context.configuration.identifier;
    std::string data_dir = app_folder(g_get_user_data_dir(), id);
    std::string cache_dir = app_folder(g_get_user_cache_dir(), id);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (options.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitUserContentManager* manager = make_content_manager();
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                        manager, "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                        nullptr));
    g_object_unref(manager);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // Closing the page (as WebDriver does at the end of a session) closes the window.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                       gtk_widget_destroy(static_cast<Impl*>(data)->window);
                     }), this);

    const MainWindowSpec& w = spec();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(w.width), static_cast<int>(w.height));
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(w.min_width);
    hints.min_height = static_cast<int>(w.min_height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), w.decorations);
    if (const auto& icon = context.default_window_icon) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                   static_cast<int>(icon->width), static_cast<int>(icon->height),
                                                   static_cast<int>(icon->width * 4), nullptr, nullptr);
      gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
      g_object_unref(pixbuf);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, kAppUrl);
  }
};

AppBuilder::AppBuilder(std::string invoke_key) : invoke_key_(std::move(invoke_key)) {}

AppBuilder& AppBuilder::register_plugin(ServiceRegistration service) {
  register_service(services_, std::move(service));
  return *this;
}

AppBuilder& AppBuilder::set_command_handler(std::function<bool(Invocation, Responder)> handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::set_setup_hook(std::function<std::optional<std::string>()> hook) {
  hook_ = std::move(hook);
  return *this;
}

std::variant<std::string, std::unique_ptr<App>> AppBuilder::build(AppContext context, ShellOptions options) {
  if (context.configuration.windows.size() != 1 || context.configuration.windows.front().label != "main")
    return std::string("the configuration must describe exactly the window \"main\"");
  if (context.assets == nullptr || context.permissions == nullptr)
    return std::string("the context has no asset table or permission table");
  auto app = std::unique_ptr<App>(new App());
  app->impl_ = std::make_unique<App::Impl>();
  auto& impl = *app->impl_;
  impl.context = std::move(context);
  impl.options = options;
  impl.invoke_key = invoke_key_;
  impl.services = services_;
  impl.handler = handler_;
  impl.hook = hook_;
  impl.routes = CommandRoutes{&impl.services, impl.context.permissions, impl.handler};
  return app;
}

App::~App() = default;

void App::run() {
  if (!gtk_init_check(nullptr, nullptr)) fail_process("Failed to setup app: cannot open a display");
  impl_->create_window();
  if (impl_->hook) {
    if (auto error = impl_->hook()) fail_process("Failed to setup app: " + *error);
  }
  gtk_main();
  std::exit(0);
}

}  // namespace quillock
