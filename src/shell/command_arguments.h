// Reading a command's arguments, for the host's own commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/command.h"

namespace quillock {

// Reads the text argument `key` of `message` into `value`. Answers the
// shell's argument error when it is missing or not text.
std::optional<std::string> command_string_argument(const Invocation& message, std::string_view key, std::string& value);

// Overwrites every text argument of `message` once it has been read, so no
// copy of a secret outlives the command.
void wipe_string_arguments(Invocation& message);

}  // namespace quillock
