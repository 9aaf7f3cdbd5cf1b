#include "lib/dispatch_command.h"

namespace quillock {

bool dispatch_command(Invocation, Responder) { return false; }

}  // namespace quillock
