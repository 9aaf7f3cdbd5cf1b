/*
 * Follows a page message through the host's two gates: parsing, which demands the right key and
 * turns the JSON into an invocation, and routing, which picks a handler or refuses. A recorder
 * collects the answers in the order they are given, so a test can match each one to the call it
 * made. The last test covers the responder itself, whose promise of one answer for each call the
 * others rely on.
 */
#include <gtest/gtest.h>

#include "config/permission_table.h"
#include "shell/command_router.h"

namespace quillock {
namespace {

constexpr char kKey[] = "0123456789abcdefghij";

// The responder's callback holds a pointer to this recorder, so the recorder must outlive the
// responders it hands out.
struct Recorder {
  std::vector<Answer> answers;
  Responder responder() {
    return Responder([this](Answer a) { answers.push_back(std::move(a)); }, false);
  }
};

TEST(BridgeMessage, KeyIsCheckedBeforeAnythingElse) {
  // The second key is wrong but has the right length of 20, and the fourth is the right key with
  // one character more, so neither a length check nor a prefix match would do. Messages that are
  // not objects get the same text.
  const nlohmann::json cases[] = {
      {{"cmd", "biometric_status"}},
      {{"cmd", "biometric_status"}, {"key", "wrong-key-wrong-key!"}},
      {{"cmd", "biometric_status"}, {"key", 42}},
      {{"cmd", "biometric_status"}, {"key", std::string(kKey) + "x"}},
      nlohmann::json::array(),
      nullptr,
  };
  for (const auto& c : cases) {
    auto parsed = parse_bridge_message(c, kKey);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c;
    EXPECT_EQ(std::get<std::string>(parsed), kInvalidKeyText);
  }
}

TEST(BridgeMessage, ReadsArgsBodyAndHeaders) {
  nlohmann::json m = {
      {"cmd", "plugin:fs|write_file"}, {"key", kKey}, {"body", "AAEC"}, {"headers", {{"path", "/tmp/x"}}}};
  auto parsed = parse_bridge_message(m, kKey);
  ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
  auto& inv = std::get<Invocation>(parsed);
  EXPECT_EQ(inv.name, "plugin:fs|write_file");
  // The body travels as base64: AAEC decodes to the bytes 0, 1 and 2.
  EXPECT_EQ(*inv.body, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(inv.headers.at("path"), "/tmp/x");
  // The message carried no args, and the handler still gets an object to look names up in.
  EXPECT_TRUE(inv.args.is_object());

  auto bad = parse_bridge_message({{"cmd", "x"}, {"key", kKey}, {"args", "text"}}, kKey);
  EXPECT_TRUE(std::holds_alternative<std::string>(bad));
}

TEST(RouteCommand, OwnCommandsAndUnknownNames) {
  CommandTable table;
  std::vector<std::string> seen;
  table.add({"biometric_status", CommandThread::main_loop, {}, [&](Invocation inv, const ResolvedScope&, Responder r) {
               seen.push_back(inv.name);
               r.resolve({{"available", false}});
             }});
  CommandRoutes routes{&table, &permission_table()};
  Recorder rec;
  Invocation own{"biometric_status"};
  own.window_label = "main";
  route_command(routes, own, true, rec.responder());
  Invocation unknown{"no_such_command"};
  unknown.window_label = "main";
  route_command(routes, unknown, true, rec.responder());
  route_command(routes, own, false, rec.responder());  // another origin
  Invocation other_window = own;
  other_window.window_label = "other";
  route_command(routes, other_window, true, rec.responder());

  ASSERT_EQ(rec.answers.size(), 4u);
  EXPECT_TRUE(rec.answers[0].ok);
  EXPECT_EQ(rec.answers[1].error, "Command no_such_command not found");
  EXPECT_EQ(rec.answers[2].error, "Command biometric_status not allowed by ACL");
  EXPECT_EQ(rec.answers[3].error, "Command biometric_status not allowed by ACL");
  // Only the first call reached the handler; the three refusals were answered before it.
  EXPECT_EQ(seen.size(), 1u);
}

TEST(Responder, AnswersExactlyOnceAndNeverLeavesACallHanging) {
  Recorder rec;
  {
    Responder r = rec.responder();
    r.resolve(1);
    r.reject("late");
    r.resolve(2);
  }
  { Responder dropped = rec.responder(); }
  // Two responders, two answers: the calls after the first resolve are ignored, and the dropped
  // one answers with a failure when it is destroyed.
  ASSERT_EQ(rec.answers.size(), 2u);
  EXPECT_EQ(rec.answers[0].value, 1);
  EXPECT_FALSE(rec.answers[1].ok);
}

}  // namespace
}  // namespace quillock
