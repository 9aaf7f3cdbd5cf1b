#include "shell/page_renewal.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "answer_recorder.h"

namespace quillock {
namespace {

Invocation command(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
  Invocation message;
  message.name = name;
  message.args = std::move(args);
  return message;
}

void run_main_loop_once() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(PageRenewal, RenewsAfterTheAnswerAndHandsOverOnce) {
  int renewals = 0;
  PageRenewal renewal([&] { renewals++; });
  testing::AnswerRecorder answers;
  auto renew = command("renew_page", {{"handover", "{\"stayLocked\":true}"}});
  ASSERT_TRUE(renewal.handle(renew, answers.responder()));
  EXPECT_TRUE(answers.wait(0).ok);
  // The page is answered first; the renewal follows on the main loop, once.
  EXPECT_EQ(renewals, 0);
  EXPECT_EQ(renew.args["handover"], "");  // the host's copy of the argument is wiped
  auto again = command("renew_page", {{"handover", "second"}});
  ASSERT_TRUE(renewal.handle(again, answers.responder()));
  run_main_loop_once();
  EXPECT_EQ(renewals, 1);

  auto take = command("take_page_handover");
  ASSERT_TRUE(renewal.handle(take, answers.responder()));
  EXPECT_EQ(answers.wait(2).value, "{\"stayLocked\":true}");
  ASSERT_TRUE(renewal.handle(take, answers.responder()));
  EXPECT_TRUE(answers.wait(3).value.is_null());
}

TEST(PageRenewal, RefusesAHandoverThatIsNotTextAndLeavesOtherCommands) {
  int renewals = 0;
  PageRenewal renewal([&] { renewals++; });
  testing::AnswerRecorder answers;
  for (nlohmann::json args : {nlohmann::json::object(), nlohmann::json{{"handover", 3}}}) {
    auto renew = command("renew_page", args);
    ASSERT_TRUE(renewal.handle(renew, answers.responder()));
  }
  EXPECT_FALSE(answers.wait(0).ok);
  EXPECT_FALSE(answers.wait(1).ok);
  auto other = command("protect_text", {{"text", "x"}});
  EXPECT_FALSE(renewal.handle(other, answers.responder()));
  run_main_loop_once();
  EXPECT_EQ(renewals, 0);
}

}  // namespace
}  // namespace quillock
