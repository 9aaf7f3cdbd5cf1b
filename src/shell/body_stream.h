// A GInputStream over a response body of the body exchange: each read pulls
// from the body on the main loop and waits (without blocking) while it has
// nothing; closing it before the end abandons the body.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "shell/body_exchange.h"

namespace quillock {

// A new stream (full reference) that reads `source`. Reads must be
// asynchronous and made on the main loop.
GInputStream* body_stream_new(std::shared_ptr<BodySource> source);

}  // namespace quillock
