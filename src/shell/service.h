// A platform service as the shell registers it for the page: its page script
// and its commands, which go into the one command table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/command_table.h"

namespace quillock {

struct ServiceRegistration {
  std::string name;                        // unique within the app
  std::optional<std::string> page_script;  // injected before the page's own scripts
  std::vector<HostCommand> commands;       // named "plugin:<name>|<command>"

  // Adds the command `command` of this service; its handler is assigned to
  // the slot returned, at once.
  CommandHandler& add(const std::string& command, CommandThread thread, std::vector<std::string> errors);
  // The entry of `command`, or null.
  const HostCommand* find(const std::string& command) const;
};

// Registering a name already present removes the earlier registration and
// appends the new one, so the order is always the order of last registration.
void register_service(std::vector<ServiceRegistration>& services, ServiceRegistration service);

}  // namespace quillock
