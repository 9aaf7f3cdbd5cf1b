// The window icon, a PNG compiled into the binary.
#pragma once

#include <cstddef>

namespace quillock {
extern const unsigned char* const kWindowIconPng;
extern const std::size_t kWindowIconPngSize;
}  // namespace quillock
