// Calls a service command the way the router does and waits for its answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "config/permission_table.h"
#include "shell/service.h"

namespace quillock::testing {

// The scope the real table grants the main window for `key`.
inline ResolvedScope granted_scope(const std::string& key) {
  auto admission = check_command(permission_table(), key, CommandSender{"main", "main", true});
  EXPECT_TRUE(std::holds_alternative<ResolvedScope>(admission)) << key;
  auto* scope = std::get_if<ResolvedScope>(&admission);
  return scope ? *scope : ResolvedScope{};
}

// A pending answer; `get` waits for it (the bound only keeps a broken run
// from hanging, it measures nothing).
class PendingAnswer {
 public:
  explicit PendingAnswer(std::shared_ptr<std::promise<Answer>> promise) : future_(promise->get_future()) {}
  Answer get() {
    if (future_.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return Answer{false, nullptr, "no answer"};
    }
    return future_.get();
  }

 private:
  std::future<Answer> future_;
};

inline PendingAnswer start_call(const ServiceRegistration& service, const std::string& command, Invocation inv) {
  auto promise = std::make_shared<std::promise<Answer>>();
  Responder responder([promise](Answer a) { promise->set_value(std::move(a)); }, false);
  PendingAnswer pending(promise);
  const std::string key = "plugin:" + service.name + "|" + command;
  inv.name = key;
  inv.window_label = inv.webview_label = "main";
  const HostCommand* entry = service.find(command);
  if (entry == nullptr) {
    ADD_FAILURE() << key << " is not registered";
    responder.reject("not registered");
    return pending;
  }
  entry->handler(std::move(inv), granted_scope(key), responder);
  return pending;
}

inline Answer call(const ServiceRegistration& service, const std::string& command,
                   nlohmann::json args = nlohmann::json::object()) {
  Invocation inv;
  inv.args = std::move(args);
  return start_call(service, command, std::move(inv)).get();
}

}  // namespace quillock::testing
