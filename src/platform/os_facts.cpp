#include "platform/os_facts.h"

#include <sys/utsname.h>

namespace quillock::platform {

namespace {

// The architecture this host was built for, not the machine it runs on.
constexpr const char* build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::string kernel_release() {
  struct utsname name {};
  if (uname(&name) != 0) return "Unknown";
  return name.release;
}

}  // namespace

nlohmann::ordered_json os_facts() {
  nlohmann::ordered_json facts;
  facts["eol"] = "\n";
  facts["os_type"] = "linux";
  facts["platform"] = "linux";
  facts["family"] = "unix";
  facts["version"] = kernel_release();
  facts["arch"] = build_arch();
  facts["exe_extension"] = "";
  return facts;
}

}  // namespace quillock::platform
