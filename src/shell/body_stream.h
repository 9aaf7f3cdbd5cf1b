// A GInputStream over a response body of the body exchange: each read pulls
// from the body on the main loop and waits (without blocking) while it has
// nothing; closing it before the end abandons the body.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "shell/body_exchange.h"

namespace quillock {

// The most one read hands over. The web view sends each read to its web
// process as one message, and a message over 4 KiB travels through a shared
// memory file that the web process maps and unmaps: each unmap stops every
// core that runs one of its threads (the decrypting workers among them), and
// a large body's thousands of them held its way in to about half its speed.
// A read a little under that size travels in the message itself.
inline constexpr gsize kBodyStreamReadBytes = 3840;

// A new stream (full reference) that reads `source`. Reads must be
// asynchronous and made on the main loop.
GInputStream* body_stream_new(std::shared_ptr<BodySource> source);

}  // namespace quillock
