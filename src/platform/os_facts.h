// Facts about the operating system that the page reads from a frozen object.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillock::platform {

// The members in the order the page expects them: eol, os_type, platform,
// family, version (the kernel release), arch (the build target), exe_extension.
nlohmann::ordered_json os_facts();

}  // namespace quillock::platform
