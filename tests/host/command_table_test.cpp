/*
 * Builds the real application's command table on fake platform services and holds it against the
 * page's own sources. The names the page calls are pulled out of its TypeScript by a regular
 * expression and must equal the registered set, and an error text the page matches on must be one
 * the host declares. The remaining tests send each of several commands a bad argument to see whose
 * refusal comes back, and register names twice to see the build fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "answer_recorder.h"
#include "lib/protect_text.h"
#include "lib/run.h"
#include "mock/memory_secret_service.h"
#include "mock/scripted_user_verifier.h"

namespace quillock {
namespace {

// The order of the members matters: the key cache refers to the secret store, the platform points
// at all three, and the builder is made from the platform. Members are built from top to bottom
// and destroyed in reverse.
struct HostApp : ::testing::Test {
  testing::ScriptedUserVerifier verifier;
  testing::MemorySecretService secrets;
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
  OwnCommandPlatform platform{&verifier, &secrets, &keys};
  AppBuilder builder = host_app("0123456789abcdefghij", platform);

  // Gives the application, or the text of the error that stopped the build. Tests must check which
  // one they hold before they take it out.
  std::variant<std::string, std::unique_ptr<App>> build() {
    return builder.build(build_context_on_thread(assets::embedded_assets()), {});
  }
};

// A file that cannot be opened reads as an empty text; the callers' assertions on what they find
// in it catch that.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's side of the host: web/host_bindings/, its tests aside.
std::vector<std::string> page_bindings() {
  std::vector<std::string> texts;
  for (const auto& file : std::filesystem::directory_iterator(QUILLOCK_SOURCE_DIR "/web/host_bindings")) {
    const std::string name = file.path().filename().string();
    // Test and declaration files end in .ts as well, so they have to be ruled out by their longer
    // endings.
    if (name.ends_with(".ts") && !name.ends_with(".test.ts") && !name.ends_with(".d.ts"))
      texts.push_back(read_file(file.path()));
  }
  return texts;
}

// A page that calls a name the host does not register hears "not found" at
// run time; a host command no page calls is dead weight. Both lists agree.
TEST_F(HostApp, ThePageCallsExactlyTheCommandsTheTableHolds) {
  auto built = build();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<App>>(built)) << std::get<std::string>(built);
  const auto names = std::get<std::unique_ptr<App>>(built)->commands().names();
  // As sets, the two lists compare without regard to order or to how often the page calls a name.
  const std::set<std::string> registered(names.begin(), names.end());

  // Every call names its command as a literal: invoke("…", …) or the own
  // commands' own<T>("…", …).
  const std::regex call(R"re(\b(?:invoke|own)(?:<[^(]*>)?\(\s*"([^"]+)")re");
  std::set<std::string> called;
  for (const auto& text : page_bindings())
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
      called.insert((*it)[1]);
  // If the pattern stopped matching the page's style of call, this says so directly, before the
  // comparison lists every command as missing.
  ASSERT_FALSE(called.empty());
  EXPECT_EQ(called, registered);
}

TEST_F(HostApp, ThePageKnowsTheTextOfAKeyNoLongerHeld) {
  auto built = build();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<App>>(built));
  const HostCommand* unprotect = std::get<std::unique_ptr<App>>(built)->commands().find("unprotect_text");
  ASSERT_NE(unprotect, nullptr);
  std::smatch text;
  const std::string page = read_file(QUILLOCK_SOURCE_DIR "/web/host_bindings/hostCommands.ts");
  // The match keeps iterators into the page text, which is why that text is a named variable and
  // not a temporary.
  ASSERT_TRUE(std::regex_search(page, text, std::regex(R"re(PROTECTION_KEY_GONE = "([^"]+)")re")));
  EXPECT_NE(std::find(unprotect->errors.begin(), unprotect->errors.end(), text[1].str()), unprotect->errors.end())
      << text[1];
}

// Each name reaches its own handler: a command wired to another's would
// answer with that one's refusal.
TEST_F(HostApp, EachNameReachesItsOwnHandler) {
  auto built = build();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<App>>(built));
  // The table belongs to the application inside the build result, so that result has to stay alive
  // while the reference is used.
  const CommandTable& table = std::get<std::unique_ptr<App>>(built)->commands();
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* error;
  };
  // Each argument has the wrong type, so the handler refuses before doing any work, and the
  // refusal names the command or its own argument.
  const Case cases[] = {
      {"renew_page", {{"handover", 1}}, "invalid args `handover` for command `renew_page`: expected a text"},
      {"take_page_handover", {{"spare", 1}}, "invalid args `spare` for command `take_page_handover`: expected a text"},
      {"answer_close", {{"close", 1}}, "invalid args `close` for command `answer_close`: expected true or false"},
      {"set_window_theme", {{"dark", 1}}, "invalid args `dark` for command `set_window_theme`: expected true or false"},
      {"protect_text",
       {{"text", 1}},
       "invalid args `text` for command `protect_text`: invalid type: number, expected a string"},
      {"biometric_remove",
       {{"key", 1}},
       "invalid args `key` for command `biometric_remove`: invalid type: number, expected a string"},
      {"plugin:opener|open_url", {{"url", 1}}, "open_url needs a url"},
      {"plugin:clipboard-manager|clear", {{"text", 1}}, "clear needs a text"},
  };
  for (const auto& c : cases) {
    testing::AnswerRecorder recorder;
    route_command(CommandRoutes{&table, &permission_table()}, testing::own_command(c.name, c.args), true,
                  recorder.responder());
    EXPECT_EQ(recorder.wait().error, c.error) << c.name;
    EXPECT_EQ(recorder.count(), 1u) << c.name;
  }
}

// A second registration would silently lose one of the two handlers.
TEST_F(HostApp, ANameRegisteredTwiceFailsTheBuild) {
  for (const char* name : {"protect_text", "renew_page", "plugin:http|fetch"}) {
    // A new builder for each name: the previous one already holds a duplicate, and its error would
    // hide this round's.
    builder = host_app("0123456789abcdefghij", platform);
    builder.commands().add({name, CommandThread::main_loop, {}, [](Invocation, const ResolvedScope&, Responder r) {
                              r.resolve(nullptr);
                            }});
    auto built = build();
    ASSERT_TRUE(std::holds_alternative<std::string>(built)) << name;
    EXPECT_EQ(std::get<std::string>(built), "the command " + std::string(name) + " is registered twice");
  }
}

}  // namespace
}  // namespace quillock
