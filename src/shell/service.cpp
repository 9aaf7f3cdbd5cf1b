/*
 * Keeps the list of services and the commands of each. Commands are stored under their full name,
 * so "open_url" of "opener" becomes "plugin:opener|open_url", and add and find both take the short
 * one.
 */
#include "shell/service.h"

#include <algorithm>

namespace quillock {

namespace {

std::string command_name(const std::string& service, const std::string& command) {
  return "plugin:" + service + "|" + command;
}

}  // namespace

CommandHandler& ServiceRegistration::add(const std::string& command, CommandThread thread,
                                         std::vector<std::string> errors) {
  // The reference points into the vector, so a later add may leave it dangling.
  return commands.emplace_back(HostCommand{command_name(name, command), thread, std::move(errors), {}}).handler;
}

const HostCommand* ServiceRegistration::find(const std::string& command) const {
  const std::string full = command_name(name, command);
  auto it = std::find_if(commands.begin(), commands.end(), [&](const HostCommand& c) { return c.name == full; });
  return it == commands.end() ? nullptr : &*it;
}

void register_service(std::vector<ServiceRegistration>& services, ServiceRegistration service) {
  // Compares with service.name, so it must run before the move below.
  std::erase_if(services, [&](const ServiceRegistration& s) { return s.name == service.name; });
  services.push_back(std::move(service));
}

}  // namespace quillock
