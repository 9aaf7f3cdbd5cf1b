/*
 * Holds the operating-system facts, and the script built from them, to exact member names, order
 * and Linux x86_64 values.
 */
#include <gtest/gtest.h>

#include "platform/os_facts.h"
#include "services/services.h"

namespace quillock {
namespace {

TEST(OsFacts, MembersInOrderWithLinuxValues) {
  auto facts = platform::os_facts();
  std::vector<std::string> names;
  // The object has to keep insertion order; one sorted by key would give "arch" first.
  for (auto& [name, _] : facts.items()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"eol", "os_type", "platform", "family", "version", "arch", "exe_extension"}));
  EXPECT_EQ(facts["eol"], "\n");
  EXPECT_EQ(facts["os_type"], "linux");
  EXPECT_EQ(facts["platform"], "linux");
  EXPECT_EQ(facts["family"], "unix");
  EXPECT_EQ(facts["arch"], "x86_64");
  EXPECT_EQ(facts["exe_extension"], "");
  EXPECT_FALSE(facts["version"].get<std::string>().empty());
}

TEST(OsFacts, ScriptFreezesTheObjectInOrder) {
  std::string script = services::os_facts_script(platform::os_facts());
  // The script must carry the newline as a backslash and an n, since a raw line break would end
  // the string literal early.
  EXPECT_NE(script.find("Object.freeze({\"eol\":\"\\n\",\"os_type\":\"linux\""), std::string::npos) << script;
}

}  // namespace
}  // namespace quillock
