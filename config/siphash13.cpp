/*
 * Hashes a byte string under two 64-bit key words and turns the result into a slot number.
 * siphash13_128 feeds the data to State eight bytes at a time, then draws two output words from
 * it. placement cuts those words into three 32-bit parts, and displace combines the last two with
 * a pair of displacements.
 */
#include "config/siphash13.h"

#include <cstring>

namespace quillock::assets {

namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t finish_word() {
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

inline std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  State s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
          0x7465646279746573ULL ^ k1};
  s.v1 ^= 0xee;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t full = data.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(load_le(bytes + i, 8));
  // The last word holds the 0 to 7 leftover bytes at the bottom and the length modulo 256 in its
  // top byte: 11 bytes give 3 tail bytes and 11 << 56. Empty data still compresses one word, which
  // is 0.
  std::uint64_t last = load_le(bytes + full, data.size() - full) | (std::uint64_t{data.size() & 0xff} << 56);
  s.compress(last);
  s.v2 ^= 0xee;
  Hash128 out{};
  out.h1 = s.finish_word();
  s.v1 ^= 0xdd;
  out.h2 = s.finish_word();
  return out;
}

Placement placement(std::uint64_t hash_key, std::string_view key) {
  Hash128 h = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

// slots must not be zero. With f1 5, f2 7, d1 2, d2 3 and 8 slots: 3 + 10 + 7 = 20, so slot 4.
std::uint32_t displace(const Placement& p, std::uint32_t d1, std::uint32_t d2, std::uint32_t slots) {
  std::uint32_t mixed = d2 + p.f1 * d1 + p.f2;  // wraps modulo 2^32 on purpose
  return mixed % slots;
}

}  // namespace quillock::assets
