/*
 * Keeps commands in a map sorted by name and notes names registered twice.
 */
#include "shell/command_table.h"

namespace quillock {

void CommandTable::add(HostCommand command) {
  // Copied before the move below, because the duplicate list needs the name after the command is
  // given away.
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) duplicates_.push_back(std::move(name));
}

const HostCommand* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

}  // namespace quillock
