// The command bridge: the page's one script-message channel, the bridge
// script that holds the per-run invoke key, and the services' page scripts.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/command_router.h"

namespace quillock {

struct CommandBridge {
  std::string invoke_key;
  CommandRoutes routes;
  std::string window_label;                // the window (and web view) every message comes from
  std::function<bool()> showing_app_page;  // whether the web view shows the app origin
};

// What the page gets for an answer: its JSON text, or an error text. An
// answer that cannot be written as JSON (text that is not UTF-8) becomes an
// error for its command; error texts, which may quote a server or the
// system, are made valid UTF-8.
struct PageAnswer {
  bool ok;
  std::string text;
};
PageAnswer page_answer(const Answer& answer);

// The text an answer reaches the page as, which the bridge script parses:
// {"ok": value} or {"error": text}.
std::string page_reply(const Answer& answer);

// A content manager that injects the bridge script, then `page_scripts`, into
// the top frame of app pages before the page's own scripts run, and answers
// the channel's messages through `bridge`, which must outlive it.
WebKitUserContentManager* make_bridge_content_manager(const CommandBridge& bridge,
                                                      const std::vector<std::string>& page_scripts);

// `window.__QUILLOCK__.invoke(name, args, options)`: one channel, the key
// kept in a closure. Bytes (Uint8Array or ArrayBuffer) as `args` travel as
// the message body; `options.headers` travel beside it.
std::string bridge_script(const std::string& invoke_key);

}  // namespace quillock
