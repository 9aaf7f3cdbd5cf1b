/*
 * Copies of a responder share one state, and resolve and reject both end in its send, which calls
 * the deliver function directly or through the default main context.
 */
#include "shell/command.h"

#include <glib.h>

namespace quillock {

struct Responder::State {
  Deliver deliver;
  bool post;
  std::atomic<bool> done{false};

  void send(Answer answer) {
    // The exchange lets one caller through even when two threads answer together; later answers
    // are dropped.
    if (done.exchange(true)) return;
    if (!post) {
      deliver(std::move(answer));
      return;
    }
    struct Job {
      Deliver deliver;
      Answer answer;
    };
    // The job holds its own copy of the deliver function, since the state may be gone before the
    // main loop runs it.
    auto* job = new Job{deliver, std::move(answer)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          j->deliver(std::move(j->answer));
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job*>(data); });
  }

  ~State() {
    // Runs when the last copy of the responder goes.
    if (!done.load()) send(Answer{false, nullptr, "the command ended without an answer"});
  }
};

Responder::Responder(Deliver deliver, bool post_to_main_loop) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
  state_->post = post_to_main_loop;
}

void Responder::resolve(nlohmann::json value) const { state_->send(Answer{true, std::move(value), {}}); }

void Responder::reject(std::string message) const { state_->send(Answer{false, nullptr, std::move(message)}); }

bool Responder::answered() const { return state_->done.load(); }

}  // namespace quillock
