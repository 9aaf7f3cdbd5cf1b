// The per-run key every command message from the page must carry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillock {

// Z85-encodes `bytes`, whose length must be a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 random bytes from the kernel, Z85-encoded: exactly 20 characters.
std::string make_invoke_key();

}  // namespace quillock
