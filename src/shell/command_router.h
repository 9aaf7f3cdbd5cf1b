// Validation and routing of command messages. The web process is untrusted:
// every field is checked before anything is dispatched.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permission_table.h"
#include "shell/command.h"
#include "shell/command_table.h"

namespace quillock {

inline constexpr std::string_view kInvalidKeyText = "Command refused: invalid invoke key";

// Parses the bridge's message {cmd, key, args?, body?, headers?}. Answers the
// refusal text when the key is missing or wrong or a field has the wrong
// type; no handler ever sees such a message.
std::variant<std::string, Invocation> parse_bridge_message(const nlohmann::json& message, std::string_view invoke_key);

struct CommandRoutes {
  const CommandTable* commands = nullptr;
  const PermissionTable* permissions = nullptr;
};

// Hands a validated command to its entry in the table: a "plugin:" command
// once the permission table admits it, any other from the window "main"
// only. Every command is answered exactly once; an unknown one "Command {}
// not found".
void route_command(const CommandRoutes& routes, Invocation invocation, bool local_origin, Responder responder);

}  // namespace quillock
