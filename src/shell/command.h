// One envelope for every command from the page and its one-shot answer.
//
// Threading: handlers are called on the main loop. A `Responder` may be
// answered from any thread; the answer is delivered to the page on the main
// loop, exactly once. A responder dropped without an answer rejects the
// page's promise so that no call is left hanging.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillock {

struct Invocation {
  std::string name;                                // "plugin:<service>|<command>" or an own command
  nlohmann::json args = nlohmann::json::object();  // the page's arguments object
  std::optional<std::vector<std::uint8_t>> body;   // raw bytes, when the page sent bytes
  std::map<std::string, std::string> headers;      // the page's per-call headers
  std::string window_label;
  std::string webview_label;
};

struct Answer {
  bool ok = false;
  nlohmann::json value;  // the JSON answer when ok
  std::string error;     // the error text when not
};

class Responder {
 public:
  using Deliver = std::function<void(Answer)>;

  // `post_to_main_loop` false delivers on the answering thread (tests).
  explicit Responder(Deliver deliver, bool post_to_main_loop = true);

  void resolve(nlohmann::json value) const;
  void reject(std::string message) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quillock
