// The page's fresh start on every lock and log-out: the web view's web
// process is ended, with every copy of a key or a decrypted item its script
// engine made, and the app is loaded again in a new one. What the new page
// needs of the old (which account stays locked, the user keys under a PIN
// that live only in memory, the notes still to show) is handed over in the
// host's memory, never on disk.
#pragma once

#include <functional>
#include <optional>

#include "platform/secret_memory.h"
#include "shell/command.h"

namespace quillock {

class PageRenewal {
 public:
  // `renew` ends the page's process and loads the app again; it runs on the
  // main loop after the answer to renew_page was handed to the page.
  explicit PageRenewal(std::function<void()> renew);

  // The own commands of the window, answered here; false for any other:
  //   renew_page {handover}
  //     -> null; the page's process then ends and the app is loaded again,
  //     which finds `handover` (text) with take_page_handover. A renewal
  //     already under way keeps the first handover.
  //   take_page_handover (anything sent is ignored)
  //     -> the text handed over by the page before, once; null after that
  //     and when none was.
  bool handle(Invocation& message, const Responder& responder);

 private:
  std::function<void()> renew_;
  std::optional<platform::SecretBuffer> handover_;
  bool renewing_ = false;
};

}  // namespace quillock
