// A platform service as the shell registers it for the page.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/permission_table.h"
#include "shell/command.h"

namespace quillock {

// A service command gets the invocation, the scope its grant resolved to,
// and the responder.
using ServiceCommand = std::function<void(Invocation, const ResolvedScope&, Responder)>;

struct ServiceRegistration {
  std::string name;                                // unique within the app
  std::optional<std::string> page_script;          // injected before the page's own scripts
  std::map<std::string, ServiceCommand> commands;  // by command name
};

// Registering a name already present removes the earlier registration and
// appends the new one, so the order is always the order of last registration.
void register_service(std::vector<ServiceRegistration>& services, ServiceRegistration service);

}  // namespace quillock
