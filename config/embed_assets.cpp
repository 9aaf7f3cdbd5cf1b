// Build-time tool: turns the built front-end folder into the embedded asset
// table (a C++ source with the index and a blob of Brotli streams).
//
//   embed_assets <front-end dir> <out.cpp> <out.blob>
//
// Outputs are rewritten only when their content changes, so an unchanged
// front-end does not relink the host.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/siphash13.h"

namespace fs = std::filesystem;
using quillock::assets::displace;
using quillock::assets::placement;
using quillock::assets::Placement;

namespace {

struct File {
  std::string key;
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> packed;
};

std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_if_changed(const fs::path& p, const std::string& content) {
  std::ifstream in(p, std::ios::binary);
  if (in) {
    std::string old{std::istreambuf_iterator<char>(in), {}};
    if (old == content) return;
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(),
                             &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string base64(const unsigned char* data, std::size_t len) {
  std::string out(4 * ((len + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string script_hash(const std::vector<std::uint8_t>& raw) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(raw.data(), raw.size(), digest, &len, EVP_sha256(), nullptr);
  return "'sha256-" + base64(digest, len) + "'";
}

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::size_t> slot_of;  // file index -> slot
};

// Classic hash-and-displace: the largest buckets are placed first, each with
// the first (d1, d2) that puts all its keys on free, distinct slots.
bool try_place(const std::vector<File>& files, std::uint64_t key, PerfectHash& out) {
  const std::uint32_t n = static_cast<std::uint32_t>(files.size());
  const std::uint32_t buckets = (n + 4) / 5;
  std::vector<Placement> hashes;
  for (const auto& f : files) hashes.push_back(placement(key, f.key));
  std::vector<std::vector<std::size_t>> members(buckets);
  for (std::size_t i = 0; i < files.size(); ++i) members[hashes[i].g % buckets].push_back(i);
  std::vector<std::uint32_t> order(buckets);
  for (std::uint32_t b = 0; b < buckets; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return members[a].size() > members[b].size(); });
  std::vector<bool> taken(n, false);
  out.key = key;
  out.pairs.assign(buckets, {0, 0});
  out.slot_of.assign(files.size(), 0);
  for (std::uint32_t b : order) {
    if (members[b].empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        std::vector<std::uint32_t> slots;
        bool ok = true;
        for (std::size_t i : members[b]) {
          std::uint32_t s = displace(hashes[i], d1, d2, n);
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            ok = false;
            break;
          }
          slots.push_back(s);
        }
        if (!ok) continue;
        for (std::size_t k = 0; k < slots.size(); ++k) {
          taken[slots[k]] = true;
          out.slot_of[members[b][k]] = slots[k];
        }
        out.pairs[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return false;
  }
  return true;
}

PerfectHash build_hash(const std::vector<File>& files) {
  // A fixed sequence of candidate keys keeps builds reproducible.
  std::uint64_t key = 0xE207DE9EB6020399ULL;
  PerfectHash ph;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    if (try_place(files, key, ph)) return ph;
    key = key * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  throw std::runtime_error("no perfect hash found");
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <front-end dir> <out.cpp> <out.blob>\n";
    return 2;
  }
  fs::path root = argv[1];
  if (!fs::is_directory(root)) throw std::runtime_error("front-end folder not found: " + root.string());
  std::vector<File> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(item.path(), root).generic_string();
    f.raw = read_all(item.path());
    files.push_back(std::move(f));
  }
  if (files.empty()) throw std::runtime_error("front-end folder is empty: " + root.string());
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  for (auto& f : files) f.packed = brotli(f.raw);

  PerfectHash ph = build_hash(files);
  std::vector<std::size_t> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[ph.slot_of[i]] = i;

  std::string blob;
  std::vector<std::pair<std::size_t, std::size_t>> ranges(files.size());
  for (std::size_t slot = 0; slot < files.size(); ++slot) {
    const File& f = files[by_slot[slot]];
    ranges[slot] = {blob.size(), f.packed.size()};
    blob.append(reinterpret_cast<const char*>(f.packed.data()), f.packed.size());
  }
  std::vector<std::string> hashes;
  for (const auto& f : files)
    if (f.key.ends_with(".js")) hashes.push_back(script_hash(f.raw));
  std::sort(hashes.begin(), hashes.end());

  fs::path blob_path = fs::absolute(argv[3]);
  std::ostringstream cpp;
  cpp << "// Generated by embed_assets from the built front-end. Do not edit.\n"
      << "#include \"config/asset_table.h\"\n\n"
      << "__asm__(\".section .rodata\\n.balign 16\\nquillock_asset_blob:\\n.incbin \\\"" << blob_path.string()
      << "\\\"\\n.byte 0\\n.previous\\n\");\n"
      << "extern \"C\" const std::uint8_t quillock_asset_blob[] __asm__(\"quillock_asset_blob\");\n\n"
      << "namespace quillock::assets {\nnamespace {\n"
      << "constexpr DisplacementPair kPairs[] = {";
  for (auto [d1, d2] : ph.pairs) cpp << "{" << d1 << "u, " << d2 << "u}, ";
  cpp << "};\n";
  cpp << "const AssetEntry kEntries[] = {\n";
  for (std::size_t slot = 0; slot < files.size(); ++slot)
    cpp << "  {" << cpp_string(files[by_slot[slot]].key) << ", {quillock_asset_blob + " << ranges[slot].first << ", "
        << ranges[slot].second << "}},\n";
  cpp << "};\nconstexpr ScriptHash kScriptHashes[] = {";
  for (const auto& h : hashes) cpp << "{" << cpp_string(h) << "}, ";
  if (hashes.empty()) cpp << "{\"\"}";
  cpp << "};\n}  // namespace\n\n"
      << "const EmbeddedAssetTable& embedded_assets() {\n"
      << "  static const EmbeddedAssetTable table{kPairs, kEntries, 0x" << std::hex << ph.key << std::dec
      << "ULL, std::span<const ScriptHash>(kScriptHashes, " << hashes.size() << ")};\n"
      << "  return table;\n}\n\n}  // namespace quillock::assets\n";

  write_if_changed(blob_path, blob);
  write_if_changed(argv[2], cpp.str());
  std::cout << "embed_assets: " << files.size() << " files, " << blob.size() << " bytes stored\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "embed_assets: " << e.what() << "\n";
  return 1;
}
