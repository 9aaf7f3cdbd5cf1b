/*
 * Runs the close handshake: a press starts a timer and asks the page, and the page's answer or the
 * timer decides. A non-zero deadline_ means a question is out, and further presses are ignored
 * meanwhile. An answer of false stops the timer and keeps the window, and a later press asks
 * again.
 */
#include "shell/close_request.h"

namespace quillock {

CloseRequest::CloseRequest(std::function<void()> ask, std::function<void()> close,
                           std::chrono::milliseconds answer_wait)
    : ask_(std::move(ask)), close_(std::move(close)), answer_wait_(answer_wait) {}

CloseRequest::~CloseRequest() { stop_waiting(); }

void CloseRequest::stop_waiting() {
  if (deadline_ != 0) g_source_remove(deadline_);
  deadline_ = 0;
}

void CloseRequest::pressed() {
  if (deadline_ != 0) return;
  deadline_ = g_timeout_add(
      static_cast<guint>(answer_wait_.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<CloseRequest*>(data);
        // Cleared before close_ runs: this source ends by itself, and stop_waiting must not remove
        // it again.
        self->deadline_ = 0;
        self->close_();
        return G_SOURCE_REMOVE;
      },
      this);
  ask_();
}

void CloseRequest::answer_close(const Invocation& message, const Responder& responder) {
  auto close = message.args.find("close");
  if (close == message.args.end() || !close->is_boolean()) {
    responder.reject("invalid args `close` for command `answer_close`: expected true or false");
    return;
  }
  // A malformed answer has returned above with the timer still running, so it does not hold the
  // window open.
  stop_waiting();
  responder.resolve(nullptr);
  if (close->get<bool>()) {
    // After the answer, which is posted to the main loop before this.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          static_cast<CloseRequest*>(data)->close_();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

}  // namespace quillock
