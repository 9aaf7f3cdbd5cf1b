// The page's fresh start on every lock and log-out: the web view's web
// process is ended, with every copy of a key or a decrypted item its script
// engine made, and the app is loaded again in a new one. What the new page
// needs of the old (which account stays locked, the user keys under a PIN
// that live only in memory, the notes still to show) is handed over in the
// host's memory, never on disk.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/secret_memory.h"
#include "shell/command.h"

namespace quillock {

// A spare web view: a page of the app started ahead, in a web process of its
// own, that waits for the hand-over before it reads anything, so that a
// renewal shows a page already loaded.
struct SpareView {
  // Starts a spare view at `address` (the app's, marked as a spare's).
  std::function<void(const std::string& address)> make;
  // Shows the spare in place of the window's view, which closes with its
  // process; the address the old view showed, or nullopt without a live spare.
  std::function<std::optional<std::string>()> swap_in;
};

class PageRenewal {
 public:
  // `renew` ends the page's process and loads the app again; it runs on the
  // main loop after the answer to renew_page was handed to the page.
  explicit PageRenewal(std::function<void()> renew);

  // With a spare, a renewal swaps it in rather than loading the app anew.
  void use_spare_views(SpareView spare);

  // The own commands of the window, registered in the command table by the
  // shell (window_shell.cpp):
  //   renew_page {handover}
  //     -> null; the page's process then ends and the app is loaded again,
  //     which finds `handover` (text) with take_page_handover. A renewal
  //     already under way keeps the first handover.
  //   take_page_handover {}
  //     -> the text handed over by the page before, once; null after that
  //     and when none was.
  //   prepare_page_renewal {}
  //     -> null; a spare view is started unless one is there (or none can be).
  //   take_page_handover {spare: mark}   (from the spare's page, its mark in its address)
  //     -> once the spare is shown: {handover: text, address: the address
  //     the page before showed}; refused for any other mark.
  // renew_page wipes the handover in `message` once it holds a copy.
  void renew_page(Invocation& message, const Responder& responder);
  void take_page_handover(const Invocation& message, const Responder& responder);
  void prepare_page_renewal(const Responder& responder);

 private:
  void take_as_spare(const std::string& mark, const Responder& responder);
  void answer_spare();

  std::function<void()> renew_;
  std::optional<SpareView> spare_view_;
  std::optional<platform::SecretBuffer> handover_;
  bool renewing_ = false;
  // The spare started and not yet shown, by its mark; then the one shown,
  // until its page has taken the hand-over.
  std::string spare_mark_;
  bool spare_shown_ = false;
  std::string shown_address_;
  std::optional<Responder> spare_waiting_;
};

}  // namespace quillock
