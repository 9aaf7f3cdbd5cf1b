// SipHash-1-3 in its 128-bit form, the hash behind the embedded asset table.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillock::assets {

struct Hash128 {
  std::uint64_t h1;  // after the first three finalisation rounds
  std::uint64_t h2;  // after the second three
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data);

// Where a key lands: bucket from the top half of h1, slot from the
// displacement pair of that bucket.
struct Placement {
  std::uint32_t g, f1, f2;
};
Placement placement(std::uint64_t hash_key, std::string_view key);
std::uint32_t displace(const Placement& p, std::uint32_t d1, std::uint32_t d2, std::uint32_t slots);

}  // namespace quillock::assets
