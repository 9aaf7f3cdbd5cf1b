// Records the answers of commands whose jobs answer on other threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "config/permission_table.h"
#include "lib/dispatch_command.h"
#include "shell/command.h"
#include "shell/command_router.h"

namespace quillock::testing {

class AnswerRecorder {
 public:
  Responder responder() {
    return Responder(
        [this](Answer a) {
          std::lock_guard lock(mutex_);
          answers_.push_back(std::move(a));
          changed_.notify_all();
        },
        /*post_to_main_loop=*/false);
  }

  // The answer number `index`, waiting for it. The limit only keeps a broken
  // build from hanging the run; nothing here is about speed.
  Answer wait(std::size_t index = 0) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return answers_.size() > index; })) {
      ADD_FAILURE() << "no answer number " << index;
      return Answer{false, nullptr, "<no answer>"};
    }
    return answers_[index];
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

// A command from the page of the window "main".
inline Invocation own_command(std::string name, nlohmann::json args = nlohmann::json::object()) {
  Invocation message;
  message.name = std::move(name);
  message.args = std::move(args);
  message.window_label = "main";
  message.webview_label = "main";
  return message;
}

// Routes one command as the shell does, through a table of the own
// commands; false when the table holds no such name, which the router has
// then answered "Command {} not found".
inline bool dispatch(const OwnCommandPlatform& platform, Invocation message, Responder responder) {
  CommandTable table;
  register_own_commands(table, platform);
  const bool ours = table.find(message.name) != nullptr;
  route_command(CommandRoutes{&table, &permission_table()}, std::move(message), true, std::move(responder));
  return ours;
}

// Sends one command through the table and waits for its answer.
inline Answer call(const OwnCommandPlatform& platform, std::string name,
                   nlohmann::json args = nlohmann::json::object()) {
  AnswerRecorder recorder;
  EXPECT_TRUE(dispatch(platform, own_command(std::move(name), std::move(args)), recorder.responder()));
  return recorder.wait();
}

}  // namespace quillock::testing
