// The check of the profile's data folder that the page asks for after its
// writes and at start (the web view keeps a refused write in memory and says
// nothing): see check_data_folder in dispatch_command.h.
#pragma once

#include <string>

#include "shell/command.h"

namespace quillock {

void check_data_folder(const Invocation& message, const Responder& responder, const std::string& folder);

}  // namespace quillock
