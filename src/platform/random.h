// The operating system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillock::platform {

// Fills `out` with `len` bytes from getrandom(2). Aborts the process when the
// kernel cannot deliver: a host without randomness must not run.
void fill_random(std::uint8_t* out, std::size_t len);

}  // namespace quillock::platform
