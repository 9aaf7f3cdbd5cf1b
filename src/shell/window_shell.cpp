/*
 * Assembles the app and runs it on the GTK main loop. `build` merges the host's, the services' and
 * the window's commands into one table, wires the bridge to it and returns either the app or an
 * error text. `run` then keeps a fixed order: claim the profile, open the display, create the
 * window, connect the close and hand-over handlers, and loop until the process ends. The bridge
 * and many of the callbacks hold plain pointers and references into the heap-held `Impl`, so it
 * has to stay at one address while the app lives.
 */
#include "shell/window_shell.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/app_scheme.h"
#include "shell/close_request.h"
#include "shell/command_bridge.h"
#include "shell/main_window.h"
#include "shell/page_renewal.h"
#include "shell/profile_claim.h"
#include "shell/profile_folders.h"

namespace quillock {

namespace {

// A driver starts the program again as soon as it ended the one before, which may take a while to go.
constexpr std::chrono::milliseconds kAutomationClaimWait{20000};

}  // namespace

void fail_process(const std::string& message) {
  std::fprintf(stderr, "quillock: %s\n", message.c_str());
  // `_Exit` runs no exit handlers and need not flush stdio, so the message is pushed out by hand
  // first.
  std::fflush(stderr);
  std::_Exit(1);
}

struct App::Impl {
  AppContext context;
  ShellOptions options;
  std::vector<ServiceRegistration> services;
  CommandTable commands;
  CommandBridge bridge;
  std::unique_ptr<ProfileHold> profile;
  MainWindow main;
  // The view is null until `run` has created the window, so a renewal asked for before that does
  // nothing.
  PageRenewal renewal{[this] {
    if (main.view != nullptr) renew_web_process(main);
  }};
  bool closed = false;
  CloseRequest closing{[this] { ask_page_to_close(main); },
                       [this] {
                         // The flag is set before the destroy, so a second call, even one made
                         // while the window is being destroyed, finds it true and leaves the
                         // widget alone.
                         if (!std::exchange(closed, true)) gtk_widget_destroy(main.window);
                       }};
};

namespace {

// The window's own commands: they act on the web view and the window, which only the shell holds.
void register_window_commands(CommandTable& table, PageRenewal& renewal, CloseRequest& closing) {
  constexpr auto main_loop = CommandThread::main_loop;
  // The handlers hold `renewal` and `closing` by reference. Both sit in the same `Impl` as the
  // table, so they exist as long as the commands that name them.
  table.add({"renew_page", main_loop, {}, [&renewal](Invocation m, const ResolvedScope&, Responder r) {
               renewal.renew_page(m, r);
             }});
  table.add({"take_page_handover",
             main_loop,
             {"take_page_handover: not the spare page's mark"},
             [&renewal](Invocation m, const ResolvedScope&, Responder r) { renewal.take_page_handover(m, r); }});
  table.add({"prepare_page_renewal", main_loop, {}, [&renewal](Invocation, const ResolvedScope&, Responder r) {
               renewal.prepare_page_renewal(r);
             }});
  table.add({"answer_close", main_loop, {}, [&closing](Invocation m, const ResolvedScope&, Responder r) {
               closing.answer_close(m, r);
             }});
  table.add({"set_window_theme", main_loop, {}, [](Invocation m, const ResolvedScope&, Responder r) {
               set_window_theme(m, r);
             }});
}

}  // namespace

AppBuilder::AppBuilder(std::string invoke_key) : invoke_key_(std::move(invoke_key)) {}

// Only collects the service: its commands enter a table in `build`. Returning the builder lets
// calls be chained.
AppBuilder& AppBuilder::register_plugin(ServiceRegistration service) {
  register_service(services_, std::move(service));
  return *this;
}

std::variant<std::string, std::unique_ptr<App>> AppBuilder::build(AppContext context, ShellOptions options) {
  if (context.assets == nullptr || context.permissions == nullptr)
    return std::string("the context has no asset table or permission table");
  auto app = std::unique_ptr<App>(new App());
  app->impl_ = std::make_unique<App::Impl>();
  auto& impl = *app->impl_;
  impl.context = std::move(context);
  impl.options = options;
  // Copies rather than moves: the service and window commands are added to the app's table alone,
  // and the builder's own lists stay as they were.
  impl.services = services_;
  impl.commands = commands_;
  for (const auto& service : impl.services)
    for (const auto& command : service.commands) impl.commands.add(command);
  register_window_commands(impl.commands, impl.renewal, impl.closing);
  // Checked once all three sources are in, so a clash between a service and the host or the window
  // shows up too. Only the first name is reported, and the half-built app goes with the return.
  if (!impl.commands.duplicates().empty())
    return "the command " + impl.commands.duplicates().front() + " is registered twice";
  impl.bridge.invoke_key = invoke_key_;
  // The routes point at the table inside `impl`, not at the builder's, so they do not depend on
  // the builder living on.
  impl.bridge.routes = CommandRoutes{&impl.commands, impl.context.permissions};
  impl.bridge.window_label = impl.context.configuration.window.label;
  // Asks the view for its address at each call, as the page may have moved on since the last one.
  // Without a view the answer is false.
  impl.bridge.showing_app_page = [&impl] {
    return impl.main.view != nullptr && is_app_url(webkit_web_view_get_uri(impl.main.view));
  };
  return app;
}

// Defined here because deleting `Impl` needs its full type, which the header only declares.
App::~App() = default;

const CommandTable& App::commands() const { return impl_->commands; }

void App::run() {
  // Before the display and the web view: a start that hands over needs neither.
  ClaimOptions claim;
  // An automated start does not offer to hand over; it gets a wait limit of 20000 ms, that is 20
  // seconds, instead. A normal start keeps the default limit of `ClaimOptions`.
  claim.hand_over = !impl_->options.automation;
  if (impl_->options.automation) claim.wait_limit = kAutomationClaimWait;
  claim.startup_id = startup_id_from_environment();
  auto claimed = claim_profile(profile_data_folder(impl_->context.configuration.identifier), claim);
  // Another process has taken over this start, which counts as success: exit code 0, with no
  // window made.
  if (std::holds_alternative<HandedOver>(claimed)) std::exit(0);
  if (auto* error = std::get_if<std::string>(&claimed)) fail_process(*error);
  impl_->profile = std::move(std::get<std::unique_ptr<ProfileHold>>(claimed));

  // `gtk_init_check` reports a missing display where `gtk_init` would end the process itself, so
  // the failure goes out through `fail_process`.
  if (!gtk_init_check(nullptr, nullptr)) fail_process("Failed to setup app: cannot open a display");
  std::vector<std::string> page_scripts;
  for (const auto& s : impl_->services)
    if (s.page_script) page_scripts.push_back(*s.page_script);
  // The manager comes before the window because a WebKit view takes its content manager when it is
  // constructed.
  WebKitUserContentManager* manager = make_bridge_content_manager(impl_->bridge, page_scripts);
  impl_->main = create_main_window(impl_->context, manager, impl_->options.automation);
  impl_->renewal.use_spare_views(SpareView{
      [this](const std::string& address) { make_spare_view(impl_->main, address); },
      [this] { return swap_in_spare_view(impl_->main); },
  });
  // Drops this function's own reference; the web view made with the manager keeps one of its own.
  g_object_unref(manager);
  // The close button asks the app's page first; any other page closes at once.
  g_signal_connect(impl_->main.window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     // FALSE lets GTK go on and destroy the window. TRUE stops that, and the
                     // window stays until `closing` runs its second callback.
                     auto& impl = *static_cast<Impl*>(data);
                     if (!impl.bridge.showing_app_page()) return FALSE;
                     impl.closing.pressed();
                     return TRUE;
                   }),
                   impl_.get());
  impl_->profile->on_hand_over([window = GTK_WINDOW(impl_->main.window)](const std::string& startup_id) {
    // The startup id carries the other start's time, which lets the window manager give it the focus.
    if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
    gtk_window_present(window);
  });
  gtk_main();
  // Leaves through `exit` because the function is declared not to return.
  std::exit(0);
}

}  // namespace quillock
