// The checks of a page's `fetch` arguments: the scope, the method, the
// headers (framing headers belong to the transport) and the body.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "services/http_transport.h"
#include "shell/service.h"

namespace quillock::services {

// Reads and checks `fetch`'s arguments; the error text when they fail.
// `body_to_come` is the length of a body that follows in chunks.
std::variant<std::string, HttpRequest> read_request(const nlohmann::json& args, const ResolvedScope& scope,
                                                    std::uint64_t& body_to_come);

}  // namespace quillock::services
