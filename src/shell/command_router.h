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
#include "shell/service.h"

namespace quillock {

inline constexpr std::string_view kInvalidKeyText = "Command refused: invalid invoke key";

// Parses the bridge's message {cmd, key, args?, body?, headers?}. Answers the
// refusal text when the key is missing or wrong or a field has the wrong
// type; no handler ever sees such a message.
std::variant<std::string, Invocation> parse_bridge_message(const nlohmann::json& message, std::string_view invoke_key);

struct CommandRoutes {
  const std::vector<ServiceRegistration>* services = nullptr;
  const PermissionTable* permissions = nullptr;
  // Returns false when the command is not one of the host's own.
  std::function<bool(Invocation, Responder)> own_commands;
};

// Sends a validated command to its service (after the permission check) or
// to the host's own handler; unknown commands are answered, never dropped.
void route_command(const CommandRoutes& routes, Invocation invocation, bool local_origin, Responder responder);

}  // namespace quillock
