/*
 * Builds the registrations of the six services: opener, dialog and os bring a page script, the
 * other three pass std::nullopt in its place, and the last member is empty in each.
 */
#include "services/services.h"
#include "shell/page_scripts.h"

namespace quillock::services {

ServiceRegistration http_service() { return {"http", std::nullopt, {}}; }
ServiceRegistration clipboard_service() { return {"clipboard-manager", std::nullopt, {}}; }
ServiceRegistration opener_service() { return {"opener", link_click_script(), {}}; }
ServiceRegistration dialog_service() { return {"dialog", dialog_script(), {}}; }
ServiceRegistration fs_service() { return {"fs", std::nullopt, {}}; }
ServiceRegistration os_service(const nlohmann::ordered_json& facts) { return {"os", os_facts_script(facts), {}}; }

}  // namespace quillock::services
