/*
 * Sends `check_data_folder` through the real command table and compares the path and the problem
 * it answers for folders that can and cannot take a write. Each test works in a fresh folder under
 * `/tmp`. An unusable folder is not a failed command: `ok` stays true and `problem` holds the
 * reason, or null when there is none.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "answer_recorder.h"
#include "lib/dispatch_command.h"
#include "lib/protect_text.h"
#include "mock/memory_secret_service.h"
#include "mock/scripted_user_verifier.h"

namespace quillock {
namespace {

namespace fs = std::filesystem;
using testing::call;

struct CheckDataFolder : ::testing::Test {
  void SetUp() override {
    // A writable array, because `mkdtemp` replaces the X's in place.
    char pattern[] = "/tmp/quillock-data-folder-XXXXXX";
    home = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(home); }

  Answer check(const std::string& folder, nlohmann::json args = nlohmann::json::object()) {
    OwnCommandPlatform platform{&verifier, &secrets, &keys, folder};
    return call(platform, "check_data_folder", std::move(args));
  }

  std::string home;
  testing::ScriptedUserVerifier verifier;
  testing::MemorySecretService secrets;
  // Declared after `secrets`, from which it is built, so that one exists first and is destroyed
  // last.
  ProtectionKeyCache keys{secrets, std::chrono::seconds(60)};
};

TEST_F(CheckDataFolder, NamesTheFolderAndWhyItCannotTakeAWrite) {
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // first check.
  std::ofstream(home + "/a-file") << "x";
  struct Case {
    const char* what;
    std::string folder;
    nlohmann::json args;
    nlohmann::json problem;
  };
  // `bytes` may be absent, null or a number. 2^60 bytes is one exbibyte, far beyond the free space
  // of a usual disk.
  const Case cases[] = {
      {"a folder that takes writes", home, nlohmann::json::object(), nullptr},
      {"the size of a write it has room for", home, {{"bytes", 4096}}, nullptr},
      {"a missing folder, which is made", home + "/data/com.hollisk.quillock", {{"bytes", nullptr}}, nullptr},
      {"a write the disk has no room for", home, {{"bytes", std::uint64_t{1} << 60}}, "the disk is full"},
      {"a file where the folder should be", home + "/a-file", nlohmann::json::object(), "it is not a folder"},
      {"a folder that cannot be made", home + "/a-file/data", nlohmann::json::object(),
       "it cannot be opened: Not a directory"},
      {"no full path", "", nlohmann::json::object(), "it is not a full path"},
  };
  for (const auto& c : cases) {
    auto answer = check(c.folder, c.args);
    ASSERT_TRUE(answer.ok) << c.what << ": " << answer.error;
    EXPECT_EQ(answer.value.at("path"), c.folder) << c.what;
    EXPECT_EQ(answer.value.at("problem"), c.problem) << c.what;
  }
  // The missing folder was made together with its parent `data`. With `a-file` that accounts for
  // the two entries expected in `home`.
  EXPECT_TRUE(fs::is_directory(home + "/data/com.hollisk.quillock"));
  // The check leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);
  EXPECT_TRUE(fs::is_empty(home + "/data/com.hollisk.quillock"));
}

}  // namespace
}  // namespace quillock
