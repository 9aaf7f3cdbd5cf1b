#include "shell/close_request.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "answer_recorder.h"

namespace quillock {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 50ms;

Invocation answer(nlohmann::json args) {
  Invocation message;
  message.name = "answer_close";
  message.args = std::move(args);
  return message;
}

// Runs the main loop for `time`, long past the answer's wait when it is longer.
void run_main_loop_for(std::chrono::milliseconds time) {
  const gint64 end = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(time).count();
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

struct Window {
  int asked = 0, closed = 0;
  CloseRequest request{[this] { asked++; }, [this] { closed++; }, kWait};
};

TEST(CloseRequest, APageThatSaysNothingDoesNotKeepTheWindow) {
  Window window;
  window.request.pressed();
  window.request.pressed();  // pressed again while the question is out
  EXPECT_EQ(window.asked, 1);
  EXPECT_EQ(window.closed, 0);
  run_main_loop_for(4 * kWait);
  EXPECT_EQ(window.closed, 1);
}

TEST(CloseRequest, AQuestionPutToTheUserWaitsForTheirAnswer) {
  Window window;
  testing::AnswerRecorder answers;
  window.request.pressed();
  auto asking = answer({{"close", false}});
  window.request.answer_close(asking, answers.responder());
  EXPECT_TRUE(answers.wait(0).ok);
  run_main_loop_for(4 * kWait);
  EXPECT_EQ(window.closed, 0);

  // Stay, then the close button again: the page is asked again.
  window.request.pressed();
  EXPECT_EQ(window.asked, 2);
  window.request.answer_close(asking, answers.responder());
  auto agreed = answer({{"close", true}});
  window.request.answer_close(agreed, answers.responder());
  EXPECT_TRUE(answers.wait(2).ok);
  EXPECT_EQ(window.closed, 0);  // the page has its answer first
  run_main_loop_for(kWait);
  EXPECT_EQ(window.closed, 1);
}

TEST(CloseRequest, RefusesAnAnswerThatIsNotYesOrNo) {
  Window window;
  testing::AnswerRecorder answers;
  window.request.pressed();
  for (nlohmann::json args : {nlohmann::json::object(), nlohmann::json{{"close", "yes"}}}) {
    auto wrong = answer(args);
    window.request.answer_close(wrong, answers.responder());
  }
  EXPECT_EQ(answers.wait(0).error, "invalid args `close` for command `answer_close`: expected true or false");
  EXPECT_FALSE(answers.wait(1).ok);
  // A refused answer is no answer: the wait still ends in the close.
  run_main_loop_for(4 * kWait);
  EXPECT_EQ(window.closed, 1);
}

}  // namespace
}  // namespace quillock
