/*
 * Turns a request path into a response with a status, a MIME type and decompressed bytes. The path
 * is decoded and made valid UTF-8 first, then tried as a series of candidates, each normalised
 * into a table key before the lookup. The first candidate that decompresses supplies both the body
 * and the key from which the MIME type is chosen.
 */
#include "config/asset_serving.h"

#include <array>

namespace quillock::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every ill-formed UTF-8 sequence by U+FFFD.
std::string sanitize_utf8(const std::string& in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    // Length 0 marks a byte that cannot start a sequence: a continuation byte, or 0xF8 and above.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // The mask keeps the payload bits of the lead byte. For E2 82 AC, len is 3 and the mask
      // 0x0F, giving 2, then 130, then 8364, which is U+20AC.
      std::uint32_t cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
      // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes
      // to 0, below 0x80.
      static constexpr std::array<std::uint32_t, 5> kMin{0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += kReplacement;
      // Skipping one byte only lets a valid byte after a broken lead survive: E2 41 becomes U+FFFD
      // and "A".
      i += 1;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string raw;
  raw.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]);
      int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    raw += path[i];
  }
  // Checked only after all escapes are decoded, since one character may span several, as in
  // "%C3%A9". Malformed escapes such as "%zz" stay as literal text.
  return sanitize_utf8(raw);
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // Empty parts are dropped, so "a//b/" becomes "/a/b".
    if (!part.empty()) {
      key += '/';
      key += part;
      if (part == "." || part == "..") key += '/';
    }
    start = end + 1;
  }
  if (key.empty()) return "/";
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::string mime_type_for(std::string_view key, const std::vector<std::uint8_t>& body) {
  struct Ext {
    std::string_view ext, mime;
  };
  static constexpr Ext kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},         {".woff2", "font/woff2"},    {".woff", "font/woff"},
      {".json", "application/json"}, {".wasm", "application/wasm"}, {".ico", "image/x-icon"},    {".txt", "text/plain"},
  };
  for (const auto& t : kTypes)
    if (key.ends_with(t.ext)) return std::string(t.mime);
  std::string_view head(reinterpret_cast<const char*>(body.data()), std::min<std::size_t>(body.size(), 64));
  if (head.starts_with("<!") || head.starts_with("<html")) return "text/html";
  return "application/octet-stream";
}

AssetResponse serve_asset(const EmbeddedAssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  // For "/about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html". An
  // unknown path therefore gets the index page with status 200.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    std::string key = asset_key(candidate);
    if (auto body = table.asset_get(key)) {
      std::string mime = mime_type_for(key, *body);
      return {200, std::move(mime), std::move(*body)};
    }
  }
  std::string text = "asset not found: " + path;
  return {500, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end())};
}

}  // namespace quillock::assets
