// The command bridge in a real web view, for answers that come long after
// their messages: by then the web view has let go of the script context it
// read the messages in. Needs a display (tests/with-display.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "config/app_origin.h"
#include "shell/command_bridge.h"

namespace quillock {
namespace {

constexpr char kKey[] = "window-test-key";

// Turns the main loop until `done` holds or `seconds` have passed; whether it holds.
bool turn_until(const std::function<bool()>& done, int seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds) * G_USEC_PER_SEC;
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// The script engines the page's messages arrived in, and how many of them
// are gone. Watched from an emission hook, which runs before any handler and
// holds no reference. Lives as long as the process: an engine may go later.
struct EngineWatch {
  std::set<JSCVirtualMachine*> seen;
  std::size_t gone = 0;
};

gboolean watch_message(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto* watch = static_cast<EngineWatch*>(data);
  JSCValue* message = JSC_VALUE(g_value_get_object(&params[1]));
  JSCVirtualMachine* engine = jsc_context_get_virtual_machine(jsc_value_get_context(message));
  if (watch->seen.insert(engine).second)
    g_object_weak_ref(
        G_OBJECT(engine), [](gpointer d, GObject*) { ++static_cast<EngineWatch*>(d)->gone; }, watch);
  return TRUE;
}

// The page asks three times, waits for every answer, then reports them all.
constexpr char kPage[] = R"HTML(<!DOCTYPE html><html><body><script>
  const ask = (n) => window.__QUILLOCK__.invoke("hold", { n });
  Promise.allSettled([ask(1), ask(2), ask(3)]).then((answers) =>
    window.__QUILLOCK__.invoke("report", {
      answers: answers.map((a) => (a.status === "fulfilled" ? a.value : "refused: " + a.reason)),
    }));
</script></body></html>)HTML";

// The web view lets go of the engine it reads messages in once none has come
// for 10 s. The bridge keeps only the replies: an engine it kept until the
// answer would be torn down by the answer's last release, under the web view,
// which still holds what the answer was made of.
TEST(CommandBridgeWindow, LateAnswersReachThePageAndTheMessagesEngineIsNotKept) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under tests/with-display.sh";
  std::vector<Responder> held;
  std::optional<nlohmann::json> report;
  CommandBridge bridge;
  bridge.invoke_key = kKey;
  bridge.window_label = "main";
  bridge.showing_app_page = [] { return true; };
  bridge.routes.own_commands = [&](Invocation inv, Responder responder) {
    if (inv.name == "hold") held.push_back(responder);
    if (inv.name == "report") report = inv.args, responder.resolve(nullptr);
    return inv.name == "hold" || inv.name == "report";
  };
  WebKitUserContentManager* manager = make_bridge_content_manager(bridge, {});
  static auto* watch = new EngineWatch;
  const guint signal = g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
  const gulong hook =
      g_signal_add_emission_hook(signal, g_quark_from_string("quillock"), watch_message, watch, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, kPage, kAppUrl);

  ASSERT_TRUE(turn_until([&] { return held.size() == 3; }, 30)) << held.size() << " of 3 messages arrived";
  ASSERT_FALSE(watch->seen.empty());
  turn_until([] { return false; }, 12);  // no message: the web view lets go of its engine
  const std::size_t engines = watch->seen.size();
  EXPECT_EQ(watch->gone, engines) << "the bridge still holds the engine of messages it has not answered";

  held[2].reject("the request was cancelled");
  held[1].resolve({{"status", 401}, {"statusText", "Unauthorized"}, {"n", 2}});
  held[0].resolve({{"status", 200}, {"headers", {{"content-type", "application/json"}}}, {"n", 1}});
  ASSERT_TRUE(turn_until([&] { return report.has_value(); }, 30)) << "the page reported nothing";
  EXPECT_EQ(*report, nlohmann::json::parse(R"({"answers": [
    {"status": 200, "headers": {"content-type": "application/json"}, "n": 1},
    {"status": 401, "statusText": "Unauthorized", "n": 2},
    "refused: the request was cancelled"]})"));

  g_signal_remove_emission_hook(signal, hook);
  gtk_widget_destroy(window);
  g_object_unref(manager);
}

}  // namespace
}  // namespace quillock
