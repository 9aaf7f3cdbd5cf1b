/*
 * Looks up embedded files in constant data and unpacks them on request. A lookup hashes the key
 * once, uses part of the hash to pick a displacement pair, and lets that pair lead to a single
 * slot, so there is no probing. Each successful read decompresses again into a new buffer, as
 * nothing is cached.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include "config/siphash13.h"

namespace quillock::assets {

const AssetEntry* EmbeddedAssetTable::find(std::string_view key) const {
  // Both sizes serve as divisors or ranges below, so an empty table must leave here.
  if (pairs.empty() || entries.empty()) return nullptr;
  Placement p = placement(hash_key, key);
  const DisplacementPair& d = pairs[p.g % pairs.size()];
  const AssetEntry& entry = entries[displace(p, d.d1, d.d2, static_cast<std::uint32_t>(entries.size()))];
  // An unknown key also lands on some slot, so only this comparison tells a hit from a miss.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::asset_get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->data);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetTable::asset_iter() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> all;
  all.reserve(entries.size());
  // The spans still hold compressed bytes; `brotli_decompress` unpacks them.
  for (const auto& e : entries) all.emplace_back(e.key, e.data);
  return all;
}

std::vector<std::string_view> EmbeddedAssetTable::asset_script_hashes(std::string_view) const {
  // No page carries hashes of its own.
  std::vector<std::string_view> out;
  for (const auto& h : script_hashes) out.push_back(h.text);
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  constexpr std::size_t kWindow = 4096;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  std::uint8_t window[kWindow];
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    std::size_t chunk = std::min(kWindow, data.size() - offset);
    const std::uint8_t* next_in = data.data() + offset;
    std::size_t avail_in = chunk;
    // One input chunk can expand to many windows, so output is drained until the decoder asks for
    // input or stops.
    do {
      std::uint8_t* next_out = window;
      std::size_t avail_out = kWindow;
      result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.insert(out.end(), window, window + (kWindow - avail_out));
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += chunk - avail_in;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || offset >= data.size()) break;
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated or empty stream ends still wanting input, so its partial output is discarded.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace quillock::assets
