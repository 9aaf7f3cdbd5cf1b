/*
 * Checks that one data folder has one holder at a time, and what a later start gets instead.
 * claim_profile answers with a hold on the profile, with HandedOver when the running holder took
 * over the request, or with an error text. The holder answers from the GLib main loop, so a
 * competing claim runs on its own thread while the test thread keeps that loop turning. Dropping
 * the hold is what frees the folder for the next claim.
 */
#include "shell/profile_claim.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace quillock {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a temporary home of its own. The data folder is only named here, not created, so
// a plain first claim also shows that claim_profile makes the folder it needs.
struct ProfileClaimTest : ::testing::Test {
  void SetUp() override {
    char pattern[] = "/tmp/quillock-profile-XXXXXX";
    home = mkdtemp(pattern);
    folder = home + "/data/com.hollisk.quillock";
  }
  void TearDown() override { fs::remove_all(home); }

  // An error text is reported as a failure, but HandedOver gives a null pointer without a message,
  // so callers still have to check the result.
  static std::unique_ptr<ProfileHold> held(ProfileClaim claim) {
    if (auto* error = std::get_if<std::string>(&claim)) ADD_FAILURE() << *error;
    if (!std::holds_alternative<std::unique_ptr<ProfileHold>>(claim)) return nullptr;
    return std::move(std::get<std::unique_ptr<ProfileHold>>(claim));
  }

  // Runs `claim` on a thread of its own while the main loop answers it, as the holder's window would.
  static ProfileClaim on_another_thread(std::function<ProfileClaim()> claim, std::function<void()> meanwhile = {}) {
    // The async policy matters: a deferred task would never become ready under wait_for, and the
    // loop below would not end.
    auto result = std::async(std::launch::async, std::move(claim));
    while (result.wait_for(0ms) != std::future_status::ready) {
      g_main_context_iteration(nullptr, FALSE);
      if (meanwhile) meanwhile();
      std::this_thread::sleep_for(1ms);
    }
    return result.get();
  }

  static ClaimOptions options(bool hand_over, std::chrono::milliseconds wait, std::string id = "") {
    ClaimOptions o;
    o.hand_over = hand_over;
    o.wait_limit = wait;
    o.startup_id = std::move(id);
    return o;
  }

  std::string home;
  std::string folder;
};

TEST_F(ProfileClaimTest, ALaterStartHandsOverAndTheHolderComesToTheFront) {
  auto first = held(claim_profile(folder, {}));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->locked());
  std::vector<std::string> presented;
  first->on_hand_over([&](const std::string& id) { presented.push_back(id); });

  for (const char* id : {"quillock-1_TIME42", ""}) {
    auto second = on_another_thread([&] { return claim_profile(folder, options(true, 5s, id)); });
    EXPECT_TRUE(std::holds_alternative<HandedOver>(second)) << id;
  }
  // A second claim may return before the holder's callback has run, so what is still queued is
  // dispatched here. The loop also stops once an iteration finds nothing to do, which makes a lost
  // callback fail the comparison instead of hanging the test.
  while (presented.size() < 2 && g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(presented, (std::vector<std::string>{"quillock-1_TIME42", ""}));
}

TEST_F(ProfileClaimTest, AStartUnderAutomationWaitsForTheHolderToEnd) {
  auto first = held(claim_profile(folder, {}));
  ASSERT_TRUE(first);
  bool presented = false;
  first->on_hand_over([&](const std::string&) { presented = true; });

  auto refused = on_another_thread([&] { return claim_profile(folder, options(false, 100ms)); });
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused),
            "Quillock is already running with the data folder " + folder + ", and it did not end in time");

  // The holder ends while the next start waits: that start holds the profile, and later ones hand over to it.
  const auto end_at = std::chrono::steady_clock::now() + 200ms;
  auto next = held(on_another_thread([&] { return claim_profile(folder, options(false, 10s)); },
                                     [&] {
                                       // The hold is released on the thread that runs the main
                                       // loop, about 200 ms into a wait that may last 10 s.
                                       if (first && std::chrono::steady_clock::now() >= end_at) first.reset();
                                     }));
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->locked());
  EXPECT_FALSE(presented);
  // No callback was set on `next`, and handing over to it must succeed all the same.
  auto later = on_another_thread([&] { return claim_profile(folder, options(true, 5s)); });
  EXPECT_TRUE(std::holds_alternative<HandedOver>(later));
}

TEST_F(ProfileClaimTest, AnotherDataFolderIsAnotherProfile) {
  auto first = held(claim_profile(folder, {}));
  auto other = held(claim_profile(home + "/other-data/com.hollisk.quillock", options(true, 100ms)));
  ASSERT_TRUE(first && other);
  EXPECT_TRUE(other->locked());
}

TEST_F(ProfileClaimTest, AHolderThatDoesNotAnswerIsNamed) {
  fs::create_directories(folder);
  // Holds the lock but listens for nothing, as a program stuck before its window would.
  int fd = open((folder + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // flock belongs to the open file description, so this lock stands in the way of another open of
  // the same file even within one process.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  auto claim = claim_profile(folder, options(true, 200ms));
  ASSERT_TRUE(std::holds_alternative<std::string>(claim));
  EXPECT_EQ(std::get<std::string>(claim),
            "Quillock is already running with the data folder " + folder + ", and it does not answer");
  close(fd);
}

TEST_F(ProfileClaimTest, ASocketLeftByAnEndedHolderIsReplaced) {
  fs::create_directories(folder);
  // Binding a Unix socket fails while its path exists, whatever kind of file is there, so the
  // claim has to clear this one away first.
  std::ofstream(folder + "/instance.socket") << "left over";
  auto first = held(claim_profile(folder, {}));
  ASSERT_TRUE(first);
  auto second = on_another_thread([&] { return claim_profile(folder, options(true, 5s)); });
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second));
}

TEST_F(ProfileClaimTest, AFolderLongerThanASocketAddressStillHandsOver) {
  // A Linux socket address holds 108 bytes of path. The 120-character folder name alone is longer
  // than that, yet it is still valid as a single directory name.
  folder = home + "/" + std::string(120, 'd') + "/com.hollisk.quillock";
  auto first = held(claim_profile(folder, {}));
  ASSERT_TRUE(first);
  auto second = on_another_thread([&] { return claim_profile(folder, options(true, 5s)); });
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second));
}

TEST_F(ProfileClaimTest, AFolderThatCannotBeWrittenRunsUnguarded) {
  // A plain file in the parent's place makes creating the folder fail even for root, which
  // permission bits would not do.
  std::ofstream(home + "/data") << "a file where the data folder's parent should be";
  auto hold = held(claim_profile(folder, options(true, 100ms)));
  ASSERT_TRUE(hold);
  EXPECT_FALSE(hold->locked());
}

}  // namespace
}  // namespace quillock
