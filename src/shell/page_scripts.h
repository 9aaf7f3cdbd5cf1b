// Scripts the shell injects into the app's top frame before the page runs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillock {

// `window.__QUILLOCK__.invoke(name, args, options)`: one channel, the key
// kept in a closure. Bytes (Uint8Array or ArrayBuffer) as `args` travel as
// the message body; `options.headers` travel beside it.
std::string bridge_script(const std::string& invoke_key);

// Sends qualifying link clicks to the opener instead of navigating.
std::string link_click_script();

// Replaces alert (fire and forget) and confirm (a promise) with dialog commands.
std::string dialog_script();

// Puts the OS facts on `window.__QUILLOCK_OS__`, frozen, members in order.
std::string os_facts_script(const nlohmann::ordered_json& facts);

}  // namespace quillock
