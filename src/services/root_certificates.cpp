#include "services/http_transport.h"

// QUILLOCK_ROOT_BUNDLE is the absolute path of the PEM bundle, set by the build.
#define QUILLOCK_STR2(x) #x
#define QUILLOCK_STR(x) QUILLOCK_STR2(x)

__asm__(".section .rodata\n.balign 16\nquillock_root_bundle_start:\n.incbin \"" QUILLOCK_STR(
    QUILLOCK_ROOT_BUNDLE) "\"\nquillock_root_bundle_end:\n.previous\n");
extern "C" const char quillock_root_bundle_start[] __asm__("quillock_root_bundle_start");
extern "C" const char quillock_root_bundle_end[] __asm__("quillock_root_bundle_end");

namespace quillock::services {

std::string_view compiled_root_bundle() {
  return {quillock_root_bundle_start, static_cast<std::size_t>(quillock_root_bundle_end - quillock_root_bundle_start)};
}

}  // namespace quillock::services
