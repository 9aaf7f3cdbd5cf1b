/*
 * Turns a page message into an Invocation, then decides whether and where it runs. Parsing returns
 * either the refusal text or the invocation, and the caller passes only the latter on to routing.
 * Routing checks the origin, then the permission table or the window, and last looks the name up;
 * a failed step rejects and ends the call.
 */
#include "shell/command_router.h"

#include <glib.h>

namespace quillock {

namespace {

// The differences of all byte pairs are gathered instead of stopping at the first, so the time
// taken does not depend on where the keys differ. Only unequal lengths return early.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace

std::variant<std::string, Invocation> parse_bridge_message(const nlohmann::json& message, std::string_view invoke_key) {
  // The key comes first: a message without the right key is refused whole.
  if (!message.is_object()) return std::string(kInvalidKeyText);
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() || !constant_time_equal(key->get_ref<const std::string&>(), invoke_key))
    return std::string(kInvalidKeyText);

  Invocation inv;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return std::string("Command refused: missing command name");
  inv.name = cmd->get<std::string>();

  // Absent or null arguments leave the default empty object, so a parsed invocation's args are an
  // object.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return "invalid args for command " + inv.name + ": expected an object";
    inv.args = *args;
  }
  // The body stays nullopt when absent, while an empty string gives a present body of zero bytes.
  // "AQID" becomes the bytes 1, 2, 3.
  if (auto body = message.find("body"); body != message.end() && !body->is_null()) {
    if (!body->is_string()) return "invalid body for command " + inv.name;
    const auto& text = body->get_ref<const std::string&>();
    gsize len = 0;
    guchar* raw = g_base64_decode(text.c_str(), &len);
    inv.body = std::vector<std::uint8_t>(raw, raw + len);
    g_free(raw);
  }
  if (auto headers = message.find("headers"); headers != message.end() && !headers->is_null()) {
    if (!headers->is_object()) return "invalid headers for command " + inv.name;
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return "invalid headers for command " + inv.name;
      inv.headers[name] = value.get<std::string>();
    }
  }
  return inv;
}

void route_command(const CommandRoutes& routes, Invocation invocation, bool local_origin, Responder responder) {
  const std::string name = invocation.name;
  if (!local_origin) return responder.reject("Command " + name + " not allowed by ACL");

  ResolvedScope scope;
  if (name.starts_with("plugin:")) {
    CommandSender sender{invocation.window_label, invocation.webview_label, local_origin};
    Admission admission = check_command(*routes.permissions, name, sender);
    if (auto* refusal = std::get_if<std::string>(&admission)) return responder.reject(*refusal);
    scope = std::get<ResolvedScope>(std::move(admission));
  } else if (invocation.window_label != "main") {
    // The host's own commands need the app origin and the main window only.
    return responder.reject("Command " + name + " not allowed by ACL");
  }

  // Looked up after admission, so a plugin command without a grant gets its refusal whether or not
  // it is registered.
  const HostCommand* command = routes.commands ? routes.commands->find(name) : nullptr;
  if (command == nullptr) return responder.reject(not_found(name));
  // The scope is a local passed by reference: a handler that finishes its work later must copy
  // what it needs.
  command->handler(std::move(invocation), scope, std::move(responder));
}

}  // namespace quillock
