#include "shell/service.h"

#include <algorithm>

namespace quillock {

void register_service(std::vector<ServiceRegistration>& services, ServiceRegistration service) {
  std::erase_if(services, [&](const ServiceRegistration& s) { return s.name == service.name; });
  services.push_back(std::move(service));
}

}  // namespace quillock
