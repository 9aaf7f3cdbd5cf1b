#include "shell/command_router.h"

#include <glib.h>

namespace quillock {

namespace {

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

  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return "invalid args for command " + inv.name + ": expected an object";
    inv.args = *args;
  }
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
  if (!local_origin) {
    responder.reject("Command " + invocation.name + " not allowed by ACL");
    return;
  }
  const std::string name = invocation.name;
  if (!name.starts_with("plugin:")) {
    // The host's own commands need the app origin and the main window only.
    if (invocation.window_label != "main") {
      responder.reject("Command " + name + " not allowed by ACL");
      return;
    }
    if (!routes.own_commands || !routes.own_commands(std::move(invocation), responder))
      responder.reject(not_found(name));
    return;
  }

  CommandSender sender{invocation.window_label, invocation.webview_label, local_origin};
  Admission admission = check_command(*routes.permissions, name, sender);
  if (auto* refusal = std::get_if<std::string>(&admission)) {
    responder.reject(*refusal);
    return;
  }
  const auto& scope = std::get<ResolvedScope>(admission);

  const auto bar = name.find('|');
  if (bar == std::string::npos) {
    responder.reject(not_found(name));
    return;
  }
  const std::string service = name.substr(7, bar - 7);
  const std::string command = name.substr(bar + 1);
  for (const auto& s : *routes.services) {
    if (s.name != service) continue;
    auto it = s.commands.find(command);
    if (it == s.commands.end()) break;
    it->second(std::move(invocation), scope, responder);
    return;
  }
  responder.reject(not_found(name));
}

}  // namespace quillock
