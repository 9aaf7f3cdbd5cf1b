// The "http" service over a given transport, so that tests can point it at
// a transport with their own roots.
#pragma once

#include <memory>

#include "services/http_transport.h"
#include "shell/service.h"

namespace quillock::services {

ServiceRegistration http_service(std::shared_ptr<HttpTransport> transport);

// "quillock-http/<version>", sent when the page sets no User-Agent.
std::string http_user_agent();

}  // namespace quillock::services
