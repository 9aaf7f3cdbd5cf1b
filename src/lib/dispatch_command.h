// The host's own commands (biometric secrets and protection of stored
// secrets), selected by exact name.
#pragma once

#include "shell/command.h"

namespace quillock {

// True when `message` named one of the host's own commands (answered now or
// later through `responder`); false otherwise, and the shell answers
// "Command {} not found".
bool dispatch_command(Invocation message, Responder responder);

}  // namespace quillock
