/*
 * Checks the embedded web files from the hash that places a key up to the response a request path
 * gets. The table compiled into the program is compared with the files under `QUILLOCK_WEB_DIST`,
 * so both have to come from the same web build. Lookups in the table are exact, while
 * `serve_asset` adds decoding and fallbacks on top; the two are tested apart. Damaged data and an
 * empty table cover the failing paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/asset_serving.h"
#include "config/asset_table.h"
#include "config/siphash13.h"

namespace quillock::assets {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// The reference table's published placements pin the hash and slot rule.
TEST(AssetHash, PlacesKnownKeysOnTheirSlots) {
  // Indexed by bucket. `/index.html` falls into bucket 1, so the pair {2, 0} applies and has to
  // lead to slot 8 of 40.
  const DisplacementPair pairs[] = {{1, 7}, {2, 0}, {10, 14}, {6, 2}, {24, 20}, {11, 7}, {0, 0}, {0, 0}};
  struct Case {
    const char* key;
    std::uint32_t bucket, slot;
  };
  const Case cases[] = {
      {"/index.html", 1, 8},
      {"/assets/index-B6mtfzuz.css", 0, 23},
      {"/favicon.svg", 5, 16},
      {"/assets/index-DXqIRWA4.js", 3, 32},
  };
  for (const auto& c : cases) {
    Placement p = placement(0xE207DE9EB6020399ULL, c.key);
    std::uint32_t bucket = p.g % 8;
    EXPECT_EQ(bucket, c.bucket) << c.key;
    EXPECT_EQ(displace(p, pairs[bucket].d1, pairs[bucket].d2, 40), c.slot) << c.key;
  }
}

TEST(EmbeddedAssets, EveryBuiltFileRoundTripsByteForByte) {
  const auto& table = embedded_assets();
  // The loop proves that each built file is in the table; the count compared after it proves that
  // the table holds no extra entries.
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(QUILLOCK_WEB_DIST)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // The path below the build folder with "/" in front and between its parts: `assets/a.js`
    // becomes `/assets/a.js`.
    std::string key = "/" + fs::relative(item.path(), QUILLOCK_WEB_DIST).generic_string();
    auto got = table.asset_get(key);
    ASSERT_TRUE(got.has_value()) << key;
    EXPECT_EQ(*got, read_file(item.path())) << key;
  }
  EXPECT_EQ(files, table.entries.size());
  // Stored bytes are the compressed stream, not the file.
  for (auto [key, data] : table.asset_iter()) EXPECT_EQ(brotli_decompress(data), table.asset_get(key)) << key;
}

// The misses differ from a stored key in one way each: letter case, the leading slash, a shortened
// ending. No fallback may step in at this level.
TEST(EmbeddedAssets, LookupIsExact) {
  const auto& table = embedded_assets();
  EXPECT_TRUE(table.asset_get("/index.html").has_value());
  EXPECT_FALSE(table.asset_get("/INDEX.html").has_value());
  EXPECT_FALSE(table.asset_get("index.html").has_value());
  EXPECT_FALSE(table.asset_get("/index.htm").has_value());
}

TEST(EmbeddedAssets, ScriptHashesCoverEveryScript) {
  const auto& table = embedded_assets();
  std::size_t scripts = 0;
  // Adds each comparison as 0 or 1, which counts the scripts.
  for (const auto& e : table.entries) scripts += e.key.ends_with(".js");
  auto hashes = table.asset_script_hashes("/index.html");
  EXPECT_EQ(hashes.size(), scripts);
  for (auto h : hashes) {
    // A SHA-256 digest has 32 bytes, which base64 writes as 44 characters. With `sha256-` (7) and
    // the two quotes that makes 53.
    EXPECT_EQ(h.size(), 53u);
    EXPECT_TRUE(h.starts_with("'sha256-"));
  }
  EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
}

TEST(BrotliDecompress, DamagedDataIsAbsent) {
  const auto& table = embedded_assets();
  const AssetEntry* page = table.find("/index.html");
  ASSERT_NE(page, nullptr);
  // The first half of a valid stream. The part that could still be decoded must not come back as
  // if it were the file.
  std::vector<std::uint8_t> truncated(page->data.begin(), page->data.begin() + page->data.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated).has_value());
  std::vector<std::uint8_t> garbage(64, 0xFF);
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
}

TEST(AssetServing, LookupOrderAndFallbacks) {
  const auto& table = embedded_assets();
  const std::string page = text(*table.asset_get("/index.html"));
  // The stylesheet's name is taken from the table, not written out here; if there are several, the
  // last one is used.
  std::string css_key;
  for (const auto& e : table.entries)
    if (e.key.ends_with(".css")) css_key = std::string(e.key);
  ASSERT_FALSE(css_key.empty());
  const std::string css = text(*table.asset_get(css_key));

  struct Case {
    std::string path, body, mime;
  };
  // An unknown path is no error: it gets the page with status 200. So the body and the MIME type,
  // not the status, tell a hit from a fallback.
  const Case cases[] = {
      {"", page, "text/html"},
      {"/", page, "text/html"},
      {"/vault", page, "text/html"},  // no such file: the page
      {"/index", page, "text/html"},  // path + ".html"
      {css_key, css, "text/css"},
      {css_key + "/", css, "text/css"},                                             // one trailing "/" is dropped
      {"/favicon%2Esvg", text(*table.asset_get("/favicon.svg")), "image/svg+xml"},  // percent-decoded
      {"/FAVICON.svg", page, "text/html"},                                          // exact match only
      {"/../index.html", page, "text/html"},                                        // never resolved
  };
  for (const auto& c : cases) {
    AssetResponse r = serve_asset(table, c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(text(r.body), c.body) << c.path;
    EXPECT_EQ(r.mime_type, c.mime) << c.path;
  }
}

TEST(AssetServing, NothingServableIs500WithTheCleanedPath) {
  // Without entries even the page that other misses fall back to is absent, which is what leads to
  // the 500.
  EmbeddedAssetTable empty{};
  AssetResponse r = serve_asset(empty, "/some%20where/");
  EXPECT_EQ(r.status, 500);
  // The outer slashes are gone and `%20` has become a space, so the text shows the path as it was
  // looked up.
  EXPECT_EQ(text(r.body), "asset not found: some where");
}

TEST(AssetServing, KeysAndDecoding) {
  EXPECT_EQ(asset_key("index.html"), "/index.html");
  EXPECT_EQ(asset_key("assets\\a.js"), "/assets/a.js");
  // A doubled slash becomes one and the trailing one goes, while an empty path still yields "/".
  EXPECT_EQ(asset_key("a//b/"), "/a/b");
  EXPECT_EQ(asset_key(""), "/");
  // `%41` and `%2f` decode to "A" and "/". `%zz` is not hexadecimal and the last "%" has no
  // digits, so both stay as they are.
  EXPECT_EQ(percent_decode("%41%2f%zz%"), "A/%zz%");
  // A lone 0xFF byte is not valid UTF-8 and is replaced by U+FFFD, three bytes long.
  EXPECT_EQ(percent_decode("%FF"), "\xEF\xBF\xBD");
}

TEST(MimeTypes, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.js", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/a.woff", "font/woff"},
      {"/a.html", "text/html"},
      {"/a.bin", "application/octet-stream"},
  };
  // The second argument is left empty, so the name's ending has to decide; an ending that is not
  // known gives the general binary type.
  for (auto [key, mime] : cases) EXPECT_EQ(mime_type_for(key, {}), mime) << key;
}

}  // namespace
}  // namespace quillock::assets
