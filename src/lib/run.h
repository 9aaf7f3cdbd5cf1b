// The host's spine: assembles the window application and runs its loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "shell/window_shell.h"

namespace quillock {

// Parses the only flag the host knows; everything else is ignored.
ShellOptions parse_options(const std::vector<std::string>& args);

// Builds the context on a thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(const assets::EmbeddedAssetTable& assets);

// The handler of the host's own commands; the shipped program answers them
// with the desktop's polkit and Secret Service.
using OwnCommandHandler = std::function<bool(Invocation, Responder)>;

// Never returns: ends in the event loop or ends the process.
[[noreturn]] void run(const ShellOptions& options);
[[noreturn]] void run(const ShellOptions& options, OwnCommandHandler own_commands);

}  // namespace quillock
