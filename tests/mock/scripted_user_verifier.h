// A user verifier whose answers a test scripts; it counts its prompts.
// Compiled into test targets only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_verifier.h"

namespace quillock::testing {

class ScriptedUserVerifier final : public platform::UserVerifier {
 public:
  std::string kind() const override { return "polkit"; }
  bool available() override { return is_available; }

  platform::VerificationOutcome verify(const std::string& reason,
                                       const std::optional<std::string>& parent_window) override {
    std::unique_lock lock(mutex_);
    reasons_.push_back(reason);
    parents_.push_back(parent_window);
    ++prompts_;
    changed_.notify_all();
    // A held prompt stays open until the test releases it.
    changed_.wait(lock, [this] { return !held_; });
    if (outcomes_.empty()) return platform::Verification::verified;
    auto next = outcomes_.front();
    outcomes_.pop_front();
    return next;
  }

  // The answers of the next prompts, in order; verified once they run out.
  void answer(platform::VerificationOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(std::move(outcome));
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  void wait_for_prompts(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return prompts_ >= count; });
  }

  int prompts() {
    std::lock_guard lock(mutex_);
    return prompts_;
  }
  std::vector<std::string> reasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
  }
  std::vector<std::optional<std::string>> parents() {
    std::lock_guard lock(mutex_);
    return parents_;
  }

  std::atomic<bool> is_available{true};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<platform::VerificationOutcome> outcomes_;
  std::vector<std::string> reasons_;
  std::vector<std::optional<std::string>> parents_;
  int prompts_ = 0;
  bool held_ = false;
};

}  // namespace quillock::testing
