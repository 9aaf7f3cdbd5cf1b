// The "http" service over a given transport, so that tests can point it at
// a transport with their own roots, and a given body exchange, so that they
// can play the page's reads and writes.
#pragma once

#include <cstddef>
#include <memory>

#include "services/http_transport.h"
#include "shell/body_exchange.h"
#include "shell/service.h"

namespace quillock::services {

// A transfer waits for the page to read once this much of the response body
// is buffered, and goes on when half of it has been read.
inline constexpr std::size_t kHttpBodyBuffer = 1024 * 1024;

// A request body announced by its length is sent while the page writes it:
// each chunk is answered once fewer than this many bytes of it wait to be
// sent, so the host holds at most this much besides the chunk under way.
inline constexpr std::size_t kHttpRequestBuffer = 16 * 1024 * 1024;

// The page reads a response body in parts of this size, each from its own
// address; a shorter part is the last. The page asks for the next part while
// it reads one, so no round trip stands between them, but each part is a
// fetch through the page's main thread, and each comes there as one burst of
// the web view's 8 KiB messages. Smaller parts shorten the page's longest
// frames and slow the body: at 2 MiB a large answer's frames stayed near
// 150 ms where 8 MiB gave about 200, and its body took 40% longer.
inline constexpr std::size_t kHttpBodyPart = 8 * 1024 * 1024;

ServiceRegistration http_service(std::shared_ptr<HttpTransport> transport, BodyExchange& bodies = body_exchange());

// "quillock-http/<version>", sent when the page sets no User-Agent.
std::string http_user_agent();

}  // namespace quillock::services
