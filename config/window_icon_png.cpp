#include "config/window_icon_png.h"

// QUILLOCK_WINDOW_ICON is the absolute path of the PNG, set by the build.
#define QUILLOCK_STR2(x) #x
#define QUILLOCK_STR(x) QUILLOCK_STR2(x)

__asm__(".section .rodata\n.balign 16\nquillock_window_icon_start:\n.incbin \"" QUILLOCK_STR(
    QUILLOCK_WINDOW_ICON) "\"\nquillock_window_icon_end:\n.previous\n");
extern "C" const unsigned char quillock_window_icon_start[] __asm__("quillock_window_icon_start");
extern "C" const unsigned char quillock_window_icon_end[] __asm__("quillock_window_icon_end");

namespace quillock {
const unsigned char* const kWindowIconPng = quillock_window_icon_start;
const std::size_t kWindowIconPngSize = static_cast<std::size_t>(quillock_window_icon_end - quillock_window_icon_start);
}  // namespace quillock
