// The command bridge in a real web view, for answers that come long after
// their messages: by then the web view has let go of the script context it
// read the messages in. Needs a display (tests/with-display.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <thread>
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

// A table that hands each of `names` to `handle`.
CommandTable table_of(std::initializer_list<const char*> names, std::function<void(Invocation, Responder)> handle) {
  CommandTable table;
  for (const char* name : names)
    table.add({name, CommandThread::main_loop, {}, [handle](Invocation inv, const ResolvedScope&, Responder r) {
                 handle(std::move(inv), std::move(r));
               }});
  return table;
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
  CommandTable table = table_of({"hold", "report"}, [&](Invocation inv, Responder responder) {
    if (inv.name == "hold") held.push_back(responder);
    if (inv.name == "report") report = inv.args, responder.resolve(nullptr);
  });
  bridge.routes.commands = &table;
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

// Each round the page sends a burst of every kind of call; the host answers
// them with records, texts, refusals, transfer failures and unknown-command
// refusals at once, some from another thread, and keeps the rest for later.
// Then the page reports what it got and asks for the next round.
constexpr char kRoundsPage[] = R"HTML(<!DOCTYPE html><html><body><script>
  const invoke = window.__QUILLOCK__.invoke;
  const KINDS = ["record", "text", "refuse", "failure", "no-such-command", "threaded", "late"];
  const settle = (p) => p.then((v) => ({ v }), (e) => ({ e: String(e) }));
  const burst = async ({ round, count }) => {
    const calls = [];
    for (let i = 0; i < count; i++) {
      const kind = KINDS[i % KINDS.length];
      const asked = invoke(kind, { round, i, text: "é\u2028" + "x".repeat(i * 7) });
      // A record's members, "__proto__" among them, are its own.
      const call = settle(kind === "record" ? asked.then((v) => ({ keys: Object.keys(v), ...v })) : asked);
      if (kind === "late") call.then((got) => invoke("late-arrived", { round, i, got }));
      else calls.push(call);
    }
    await invoke("report", { round, answers: await Promise.all(calls) });
    burst(await invoke("next", { round }));
  };
  invoke("ready").then(burst);
</script></body></html>)HTML";

struct Rounds {
  int round = -1;
  std::vector<std::pair<int, Responder>> late;  // call number and its held answer
  std::optional<Responder> next;                // the page's ask for the next round, answered after a quiet spell
  std::optional<nlohmann::json> report;
  int late_arrived = 0;
  std::vector<std::string> faults;
};

constexpr int kCalls = 160;
constexpr int kKinds = 7;

nlohmann::json answer_for(const std::string& kind, const nlohmann::json& args) {
  const int i = args["i"];
  if (kind == "record")
    return {{"status", 200},
            {"i", i},
            {"headers", {{"x-n", std::to_string(i)}}},
            {"list", {i, "é", nullptr, true}},
            {"__proto__", {{"own", true}}}};  // an own member on the page, not the record's prototype
  if (kind == "text") return "text " + std::to_string(i) + " " + args["text"].get<std::string>();
  if (kind == "failure")
    return {{"failure", {{"kind", "refused"}, {"message", "connection refused " + std::to_string(i)}}}};
  return {{"threaded", i}};
}

// What the page must have got for call `i`, as the page's script writes it down.
nlohmann::json expected_for(int round, int i) {
  static const char* kinds[] = {"record", "text", "refuse", "failure", "no-such-command", "threaded"};
  const std::string kind = kinds[i % kKinds];
  nlohmann::json args{{"i", i}, {"text", "é\u2028" + std::string(static_cast<std::size_t>(i) * 7, 'x')}};
  if (kind == "refuse") return {{"e", "refused " + std::to_string(round) + "/" + std::to_string(i)}};
  if (kind == "no-such-command") return {{"e", "Command no-such-command not found"}};
  nlohmann::json answer = answer_for(kind, args);
  if (kind == "record") {
    answer["keys"] = nlohmann::json::array();
    for (const auto& [name, _] : answer.items())
      if (name != "keys") answer["keys"].push_back(name);
    answer.erase("__proto__");  // a spread copies it as the prototype, which the page's report leaves out
  }
  return {{"v", answer}};
}

// The web view lets go of the engine it reads messages in after 10 s without
// one; that teardown once freed strings the bridge's answers had made, and
// the process died at a quiet moment. Twenty rounds of bursts, reloads and
// quiet spells longer than that limit: the process lives, every answer
// arrives, and answers given after each quiet spell still reach the page.
TEST(CommandBridgeWindow, BurstsReloadsAndQuietSpellsLeaveTheProcessAndItsAnswersWhole) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under tests/with-display.sh";
  Rounds rounds;
  CommandBridge bridge;
  bridge.invoke_key = kKey;
  bridge.window_label = "main";
  bridge.showing_app_page = [] { return true; };
  CommandTable table = table_of(
      {"ready", "next", "report", "late-arrived", "late", "refuse", "threaded", "record", "text", "failure"},
      [&](Invocation inv, Responder responder) {
        const std::string& kind = inv.name;
        if (kind == "ready") {
          rounds.next = responder;
        } else if (kind == "next") {
          rounds.next = responder;
        } else if (kind == "report") {
          rounds.report = inv.args;
          responder.resolve(nullptr);
        } else if (kind == "late-arrived") {
          if (inv.args["round"] != rounds.round - 1 ||
              inv.args["got"] != nlohmann::json{{"v", {{"late", inv.args["i"]}}}})
            rounds.faults.push_back("late answer: " + inv.args.dump());
          ++rounds.late_arrived;
          responder.resolve(nullptr);
        } else if (kind == "late") {
          rounds.late.emplace_back(inv.args["i"].get<int>(), responder);
        } else if (kind == "refuse") {
          responder.reject("refused " + inv.args["round"].dump() + "/" + inv.args["i"].dump());
        } else if (kind == "threaded") {
          std::thread([responder, args = inv.args] { responder.resolve(answer_for("threaded", args)); }).detach();
        } else if (kind == "record" || kind == "text" || kind == "failure") {
          responder.resolve(answer_for(kind, inv.args));
        }
      });
  bridge.routes.commands = &table;
  WebKitUserContentManager* manager = make_bridge_content_manager(bridge, {});
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, kRoundsPage, kAppUrl);

  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(turn_until([&] { return rounds.next.has_value(); }, 60)) << "the page did not ask for a round";
    // Every second round the page is reloaded while its asks are held: the
    // answers of the old page then go to a page that is gone.
    const bool reload = round % 2 == 1;
    if (reload) {
      Responder old = *rounds.next;
      rounds.next.reset();
      webkit_web_view_load_html(view, kRoundsPage, kAppUrl);
      ASSERT_TRUE(turn_until([&] { return rounds.next.has_value(); }, 60)) << "the reloaded page did not ask";
      old.resolve({{"round", -1}, {"count", 0}});
    }
    // A quiet spell longer than the engine's idle limit, then the held late
    // answers (to a page that may be gone) and the next round's ask.
    turn_until([] { return false; }, 12);
    const int late_expected = reload ? 0 : static_cast<int>(rounds.late.size());
    rounds.late_arrived = 0;
    for (auto& [i, late] : rounds.late) late.resolve({{"late", i}});
    rounds.late.clear();
    rounds.round = round;
    rounds.report.reset();
    Responder next = *rounds.next;
    rounds.next.reset();
    next.resolve({{"round", round}, {"count", kCalls}});

    ASSERT_TRUE(turn_until([&] { return rounds.report.has_value(); }, 60)) << "the page reported nothing";
    ASSERT_EQ((*rounds.report)["round"], round);
    const auto& answers = (*rounds.report)["answers"];
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kCalls - kCalls / kKinds - (kCalls % kKinds > 6 ? 1 : 0)));
    for (std::size_t k = 0, i = 0; i < kCalls; ++i) {
      if (i % kKinds == 6) continue;
      ASSERT_EQ(answers[k++], expected_for(round, static_cast<int>(i))) << "call " << i;
    }
    EXPECT_TRUE(turn_until([&] { return rounds.late_arrived >= late_expected; }, 30))
        << rounds.late_arrived << " of " << late_expected << " late answers arrived";
    EXPECT_TRUE(rounds.faults.empty()) << rounds.faults.front();
  }

  gtk_widget_destroy(window);
  g_object_unref(manager);
}

}  // namespace
}  // namespace quillock
