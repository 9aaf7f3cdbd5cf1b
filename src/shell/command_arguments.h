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

// Reads the text argument `key` into `value` when the page sent one (null
// counts as none); answers the shell's argument error when it is not text.
std::optional<std::string> command_optional_string_argument(const Invocation& message, std::string_view key,
                                                            std::optional<std::string>& value);

// The shell's argument error for `key` of `message`, with its reason.
std::string invalid_argument_error(const Invocation& message, std::string_view key, std::string_view reason);

// Overwrites every text argument of `message` once it has been read, so no
// copy of a secret outlives the command.
void wipe_string_arguments(Invocation& message);

}  // namespace quillock
