// The host's spine: assembles the window application and runs its loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "lib/dispatch_command.h"
#include "shell/window_shell.h"

namespace quillock {

// Parses the only flag the host knows; everything else is ignored.
ShellOptions parse_options(const std::vector<std::string>& args);

// Builds the context on a thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(const assets::EmbeddedAssetTable& assets);

// The application as the program assembles it: the six services and the
// host's own commands, talking to `platform`, which must outlive it.
AppBuilder host_app(std::string invoke_key, const OwnCommandPlatform& platform);

// Never returns: ends in the event loop or ends the process. The shipped
// program answers the own commands with the desktop's polkit and Secret
// Service.
[[noreturn]] void run(const ShellOptions& options);
[[noreturn]] void run(const ShellOptions& options, const OwnCommandPlatform& platform);

}  // namespace quillock
