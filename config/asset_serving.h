// How the app origin answers a request path from the embedded asset table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"

namespace quillock::assets {

struct AssetResponse {
  int status;  // 200, or 500 when nothing could be served
  std::string mime_type;
  std::vector<std::uint8_t> body;
};

// Percent-decodes `path`; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view path);

// Turns a relative or absolute path into a table key: components joined by
// "/" after a leading "/" ("\" separates too; "." and ".." are kept, never
// resolved), and no trailing "/" unless the key is "/".
std::string asset_key(std::string_view path);

// MIME type from the file name, falling back to a sniff of the content.
std::string mime_type_for(std::string_view key, const std::vector<std::uint8_t>& body);

// The path, path.html, path/index.html, then index.html; 500 with
// "asset not found: <path>" when none of them decompresses.
AssetResponse serve_asset(const EmbeddedAssetTable& table, std::string_view request_path);

}  // namespace quillock::assets
