/*
 * Drives PageRenewal through its three commands: prepare a spare page, renew with a handover text,
 * and take that text. Renewing answers at once but leaves the actual renewal to the GLib main
 * loop, so the tests check the state before and after running that loop by hand. Answers are
 * looked up by index in the order the commands were answered, so adding a command to a test shifts
 * the later indices.
 */
#include "shell/page_renewal.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  // FALSE keeps the iteration from blocking, so the loop dispatches what is ready and stops when
  // nothing more is.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(PageRenewal, RenewsAfterTheAnswerAndHandsOverOnce) {
  int renewals = 0;
  PageRenewal renewal([&] { renewals++; });
  testing::AnswerRecorder answers;
  auto renew = command("renew_page", {{"handover", "{\"stayLocked\":true}"}});
  renewal.renew_page(renew, answers.responder());
  EXPECT_TRUE(answers.wait(0).ok);
  // The page is answered first; the renewal follows on the main loop, once.
  EXPECT_EQ(renewals, 0);
  EXPECT_EQ(renew.args["handover"], "");  // the host's copy of the argument is wiped
  auto again = command("renew_page", {{"handover", "second"}});
  // This second request arrives while the first renewal is still pending. It must neither cause a
  // second renewal nor replace the stored text, which is why the take below still gets the first
  // handover.
  renewal.renew_page(again, answers.responder());
  run_main_loop_once();
  EXPECT_EQ(renewals, 1);

  auto take = command("take_page_handover");
  renewal.take_page_handover(take, answers.responder());
  EXPECT_EQ(answers.wait(2).value, "{\"stayLocked\":true}");
  renewal.take_page_handover(take, answers.responder());
  EXPECT_TRUE(answers.wait(3).value.is_null());
}

TEST(PageRenewal, RefusesAHandoverThatIsNotText) {
  int renewals = 0;
  PageRenewal renewal([&] { renewals++; });
  testing::AnswerRecorder answers;
  // The two cases are a missing handover and one of the wrong type; either must be refused without
  // scheduling a renewal.
  for (nlohmann::json args : {nlohmann::json::object(), nlohmann::json{{"handover", 3}}}) {
    auto renew = command("renew_page", args);
    renewal.renew_page(renew, answers.responder());
  }
  EXPECT_FALSE(answers.wait(0).ok);
  EXPECT_FALSE(answers.wait(1).ok);
  run_main_loop_once();
  EXPECT_EQ(renewals, 0);
}

// A window whose spare view the test counts and swaps in, or finds gone.
struct SpareWindow {
  // Addresses the renewal asked to have loaded as spares, in order; the last one carries the
  // current mark.
  std::vector<std::string> made;
  bool alive = true;
  int swaps = 0;
  int fresh = 0;

  void install(PageRenewal& renewal) {
    renewal.use_spare_views(SpareView{[this](const std::string& address) { made.push_back(address); },
                                      [this]() -> std::optional<std::string> {
                                        // No value tells the renewal that the spare is gone, so it
                                        // has to fall back to its fresh load. Otherwise the swap
                                        // is counted and the address of the page that was showing
                                        // is returned, to be passed on with the handover.
                                        if (!alive) return std::nullopt;
                                        swaps++;
                                        return std::string("quillock://localhost/#/vault");
                                      }});
  }
  std::string mark() const { return made.back().substr(made.back().find("?spare=") + 7); }
};

// A renewal over such a window whose page asked for a spare.
struct SpareRenewal {
  // Declared before the renewal, whose callbacks point into it, so that it is destroyed after it.
  // Those callbacks hold addresses inside this object, so it must stay where it was built.
  SpareWindow window;
  PageRenewal renewal{[this] { window.fresh++; }};
  testing::AnswerRecorder answers;
  Invocation prepare = command("prepare_page_renewal");

  SpareRenewal() {
    window.install(renewal);
    renewal.prepare_page_renewal(answers.responder());
  }
};

// The spare page may ask for the handover before the renewal starts or only once it has been
// swapped in; the parameterised test expects the same result for both.
enum class SpareTakes { BeforeTheLock, AfterTheSwap };

class PageRenewalSpare : public ::testing::TestWithParam<SpareTakes> {};

TEST_P(PageRenewalSpare, TheSparePageIsShownAndGetsTheHandoverWithTheAddress) {
  SpareRenewal with;
  auto& [window, renewal, answers, prepare] = with;
  renewal.prepare_page_renewal(answers.responder());
  ASSERT_EQ(window.made.size(), 1u);  // one spare at a time
  EXPECT_EQ(window.made[0].rfind("quillock://localhost/?spare=", 0), 0u);

  testing::AnswerRecorder spare;
  auto take = command("take_page_handover", {{"spare", window.mark()}});
  // An early take finds no handover yet, so its answer is held back until the swap instead of
  // being null or refused.
  if (GetParam() == SpareTakes::BeforeTheLock) renewal.take_page_handover(take, spare.responder());
  auto renew = command("renew_page", {{"handover", "{\"stayLocked\":true}"}});
  renewal.renew_page(renew, answers.responder());
  EXPECT_EQ(spare.count(), 0u);  // not before the page that handed over has its answer
  run_main_loop_once();
  if (GetParam() == SpareTakes::AfterTheSwap) renewal.take_page_handover(take, spare.responder());
  EXPECT_EQ(window.swaps, 1);
  EXPECT_EQ(window.fresh, 0);
  Answer shown = spare.wait(0);
  ASSERT_TRUE(shown.ok);
  EXPECT_EQ(shown.value,
            (nlohmann::json{{"handover", "{\"stayLocked\":true}"}, {"address", "quillock://localhost/#/vault"}}));
  // Taken once: a plain take finds nothing more, and the mark is spent.
  auto plain = command("take_page_handover");
  renewal.take_page_handover(plain, answers.responder());
  // Index 3, because the two prepare commands and the renewal took answers 0 to 2. The spare has
  // its own recorder, so its takes do not count here.
  EXPECT_TRUE(answers.wait(3).value.is_null());
  // A spent mark is refused outright, whereas a plain take with nothing left succeeds with null.
  renewal.take_page_handover(take, spare.responder());
  EXPECT_FALSE(spare.wait(1).ok);
  // The page shown may ask for the next spare.
  renewal.prepare_page_renewal(answers.responder());
  EXPECT_EQ(window.made.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Takes, PageRenewalSpare,
                         ::testing::Values(SpareTakes::BeforeTheLock, SpareTakes::AfterTheSwap));

TEST(PageRenewal, WithoutALiveSpareTheAppLoadsAfreshAndAStrangeMarkIsRefused) {
  SpareRenewal with;
  auto& [window, renewal, answers, prepare] = with;
  testing::AnswerRecorder strange;
  // One mark is text that does not match, the other is not text at all.
  for (nlohmann::json mark : {nlohmann::json("not-the-mark"), nlohmann::json(7)}) {
    auto take = command("take_page_handover", {{"spare", mark}});
    renewal.take_page_handover(take, strange.responder());
  }
  EXPECT_FALSE(strange.wait(0).ok);
  EXPECT_FALSE(strange.wait(1).ok);

  window.alive = false;  // its web process ended
  auto renew = command("renew_page", {{"handover", "text"}});
  // The swap now returns no value, so the renewal calls the callback given to its constructor,
  // which counts in fresh. The handover survives this path and goes to a plain take without a
  // mark.
  renewal.renew_page(renew, answers.responder());
  run_main_loop_once();
  EXPECT_EQ(window.fresh, 1);
  auto take = command("take_page_handover");
  renewal.take_page_handover(take, answers.responder());
  EXPECT_EQ(answers.wait(2).value, "text");
}

}  // namespace
}  // namespace quillock
