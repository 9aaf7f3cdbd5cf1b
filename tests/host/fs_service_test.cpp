/*
 * Drives the write_file service call against a real temporary folder and judges it by what is on
 * disk afterwards. Each test gets a fresh folder, sends a path header with an optional byte body
 * through the fixture, and then checks the answer, the contents, the permissions and what else
 * lies in the folder. The folder and all in it are deleted after each test, so no test sees
 * another's files.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "service_call.h"
#include "services/services.h"

namespace quillock {
namespace {

namespace fs = std::filesystem;

class WriteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillock-fs-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sends header_path exactly as given, so callers encode valid paths themselves and the refusal
  // cases can pass malformed ones. An absent body differs from an empty one: std::nullopt is
  // refused, while an empty vector writes an empty file.
  Answer write(const std::string& header_path, std::optional<std::vector<std::uint8_t>> body) {
    Invocation inv;
    inv.body = std::move(body);
    inv.headers["path"] = header_path;
    return testing::start_call(service_, "write_file", std::move(inv)).get();
  }

  // With no reserved characters allowed, slashes are escaped too: "/tmp/a b" becomes
  // "%2Ftmp%2Fa%20b". FALSE also escapes the bytes of non-ASCII characters. GLib allocates the
  // result, hence the copy before g_free.
  static std::string encoded(const std::string& path) {
    gchar* e = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string out = e;
    g_free(e);
    return out;
  }

  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
  ServiceRegistration service_ = services::fs_service();
};

TEST_F(WriteFile, WritesExactlyTheBytesWithMode0600) {
  std::vector<std::uint8_t> bytes;
  // 7 shares no factor with 256, so i * 7 runs through every byte value, NUL and line ends
  // included, 40 times over 10240 bytes.
  for (int i = 0; i < 256 * 40; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  // A name that needs percent-encoding: blanks, a percent sign, non-ASCII.
  const fs::path target = dir_ / "vault export 100% ü.json";
  auto answer = write(encoded(target), bytes);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(contents(target), std::string(bytes.begin(), bytes.end()));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask 07777 drops the file type but keeps setuid, setgid and sticky, so these must be clear
  // as well.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Only the target is left in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(WriteFile, ReplacesAnExistingFileAndItsLooserMode) {
  const fs::path target = dir_ / "export.csv";
  // The unnamed stream closes at the end of the statement, so the old text is on disk before the
  // service replaces it.
  std::ofstream(target) << "an older, longer export that must not shine through";
  fs::permissions(target, fs::perms(0644));
  auto answer = write(encoded(target), std::vector<std::uint8_t>{'n', 'e', 'w'});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));

  // An empty body writes an empty file.
  ASSERT_TRUE(write(encoded(target), std::vector<std::uint8_t>{}).ok);
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(WriteFile, RefusesBadRequestsAndLeavesNothingBehind) {
  const fs::path target = dir_ / "x.json";
  struct Case {
    std::string header;
    bool with_body;
    std::string error_start;
  };
  // "%zz" is no valid escape, and that header gets the same error as an empty one. The last two
  // paths are well formed and fail only at the write.
  const Case cases[] = {
      {"relative/x.json", true, "the path must be absolute"},
      {"%2Ftmp%2Fbad%zz", true, "write_file needs the file's path"},
      {"", true, "write_file needs the file's path"},
      {encoded(target), false, "write_file needs the file's bytes"},
      {encoded((dir_ / "missing-folder" / "x.json").string()), true, "failed to write file at path: "},
      {encoded(dir_.string()), true, "failed to write file at path: "},  // a folder
  };
  for (const auto& c : cases) {
    auto answer = write(c.header, c.with_body ? std::optional(std::vector<std::uint8_t>{1, 2}) : std::nullopt);
    ASSERT_FALSE(answer.ok) << c.header;
    EXPECT_TRUE(answer.error.starts_with(c.error_start)) << c.header << ": " << answer.error;
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace quillock
