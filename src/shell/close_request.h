// The window's close button asks the page before the window goes: a form
// with unsaved changes puts the question it puts before leaving (stay,
// discard, save). The page must not be able to keep the window open by
// saying nothing: a page that is busy, broken or not loaded yet has a few
// seconds to answer, and the window then closes. Once the page has said it
// asks the user, the window waits for the user's answer.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

#include "shell/command.h"

namespace quillock {

inline constexpr std::chrono::milliseconds kCloseAnswerWait{3000};

class CloseRequest {
 public:
  // `ask` hands the question to the page, which answers with answer_close;
  // `close` closes the window. Both run on the main loop.
  CloseRequest(std::function<void()> ask, std::function<void()> close,
               std::chrono::milliseconds answer_wait = kCloseAnswerWait);
  ~CloseRequest();
  CloseRequest(const CloseRequest&) = delete;
  CloseRequest& operator=(const CloseRequest&) = delete;

  // The close button was pressed: the question goes to the page, once while
  // it is out.
  void pressed();

  // The window's own command, registered in the command table by the shell
  // (window_shell.cpp):
  //   answer_close {close: bool} -> null. true closes the window (now, or
  //   after the user's answer to the page's question); false says the page
  //   asks the user, so the window stays until the page answers again.
  void answer_close(const Invocation& message, const Responder& responder);

 private:
  void stop_waiting();

  std::function<void()> ask_;
  std::function<void()> close_;
  std::chrono::milliseconds answer_wait_;
  guint deadline_ = 0;  // the source that closes the window when no answer came
};

}  // namespace quillock
