#include "services/services.h"
#include "shell/page_scripts.h"

namespace quillock::services {

// The page reads the facts synchronously from the frozen object; no command.
ServiceRegistration os_service(const nlohmann::ordered_json& facts) { return {"os", os_facts_script(facts), {}}; }

}  // namespace quillock::services
