#include "services/services.h"

namespace quillock::services {

std::string os_facts_script(const nlohmann::ordered_json& facts) {
  return "Object.defineProperty(window, \"__QUILLOCK_OS__\", { value: Object.freeze(" + facts.dump() +
         "), writable: false, configurable: false });\n";
}

// The page reads the facts synchronously from the frozen object; no command.
ServiceRegistration os_service(const nlohmann::ordered_json& facts) { return {"os", os_facts_script(facts), {}}; }

}  // namespace quillock::services
