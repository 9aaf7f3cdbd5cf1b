// The front-end files compiled into the binary, Brotli-compressed, found by a
// perfect hash of their path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock::assets {

struct AssetEntry {
  std::string_view key;                // absolute path, e.g. "/index.html"
  std::span<const std::uint8_t> data;  // Brotli stream
};

struct DisplacementPair {
  std::uint32_t d1, d2;
};

struct ScriptHash {
  std::string_view text;  // "'sha256-…'"
};

// All members refer to constant data; the table owns nothing.
struct EmbeddedAssetTable {
  std::span<const DisplacementPair> pairs;
  std::span<const AssetEntry> entries;
  std::uint64_t hash_key = 0;
  std::span<const ScriptHash> script_hashes;

  // The entry whose key matches exactly, without decompressing.
  const AssetEntry* find(std::string_view key) const;
  // A fresh buffer with the decompressed file, or nothing when the key is
  // absent or its data is damaged.
  std::optional<std::vector<std::uint8_t>> asset_get(std::string_view key) const;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_iter() const;
  std::vector<std::string_view> asset_script_hashes(std::string_view page_key) const;
};

// The table generated from the built front-end.
const EmbeddedAssetTable& embedded_assets();

// Decompresses a whole Brotli stream in 4 KiB steps; nothing on damage.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

}  // namespace quillock::assets
