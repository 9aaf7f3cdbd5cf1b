// The six platform services, registered in this order: http,
// clipboard-manager, opener, dialog, fs, os.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/service.h"

namespace quillock::services {

ServiceRegistration http_service();
ServiceRegistration clipboard_service();
ServiceRegistration opener_service();
ServiceRegistration dialog_service();
ServiceRegistration fs_service();
ServiceRegistration os_service(const nlohmann::ordered_json& facts);

}  // namespace quillock::services
