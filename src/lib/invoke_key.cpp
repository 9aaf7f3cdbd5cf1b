/*
 * Makes a random text key by encoding 16 random bytes in Z85, which turns each group of four bytes
 * into five characters.
 */
#include "lib/invoke_key.h"

#include <stdexcept>

#include "platform/random.h"

namespace quillock {

namespace {
constexpr char kZ85Alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) throw std::invalid_argument("z85: length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char digits[5];
    // Digits are filled from the last back to the first; five are enough because 85^5 exceeds
    // 2^32. Bytes 0 0 0 86 give 86 = 1 * 85 + 1, so "00011".
    for (int d = 4; d >= 0; --d) {
      digits[d] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(digits, 5);
  }
  return out;
}

std::string make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  platform::fill_random(bytes.data(), bytes.size());
  return z85_encode(bytes);
}

}  // namespace quillock
