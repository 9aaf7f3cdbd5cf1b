/*
 * Checks the Z85 encoder against fixed vectors and an input length it must refuse, then checks
 * that generated invoke keys have the right length and alphabet and do not repeat.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lib/invoke_key.h"

namespace quillock {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, KnownVectors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // the format's own example
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(z85_encode(c.bytes), c.text);
}

TEST(Z85, RefusesLengthNotMultipleOfFour) {
  std::vector<std::uint8_t> three{1, 2, 3};
  EXPECT_THROW(z85_encode(three), std::invalid_argument);
}

TEST(InvokeKey, TwentyZ85CharactersAndNewEachRun) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    std::string key = make_invoke_key();
    // Z85 writes four bytes as five characters, so twenty characters are the encoding of 16 bytes.
    ASSERT_EQ(key.size(), 20u);
    for (char c : key) EXPECT_NE(kAlphabet.find(c), std::string_view::npos) << key;
    keys.insert(key);
  }
  // The set drops duplicates, so 50 entries mean that no two of the 50 keys were equal.
  EXPECT_EQ(keys.size(), 50u);
}

}  // namespace
}  // namespace quillock
