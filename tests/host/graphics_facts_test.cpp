/*
 * Checks the choice between compositing and plain drawing of the web view, and the reading of the
 * facts behind it. The choice is tested as a pure table from facts to a yes or no. The reading is
 * tested with a temporary device folder and two environment variables, which are shared by the
 * whole process and so are cleared around each test.
 */
#include "platform/graphics_facts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quillock {
namespace {

using platform::GraphicsFacts;

TEST(GraphicsFacts, CompositesOnlyOnARealGpuUnlessAsked) {
  struct Case {
    GraphicsFacts facts;
    bool composite;
  };
  // Fields left out keep their defaults. The rows fix the precedence: compositing_forced beats
  // software_forced, which in turn beats a present render node.
  const Case cases[] = {
      {{.render_node = true}, true},
      {{.render_node = false}, false},
      {{.render_node = true, .software_forced = true}, false},
      {{.render_node = false, .compositing_forced = true}, true},
      {{.render_node = true, .software_forced = true, .compositing_forced = true}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::composite_web_view(c.facts), c.composite)
        << "render node " << c.facts.render_node << ", software " << c.facts.software_forced << ", forced "
        << c.facts.compositing_forced;
  }
}

class GraphicsFactsReading : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillock-dri-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Values inherited from the shell that runs the tests would otherwise decide the outcome.
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
  }
  // Creates an ordinary one-byte file, so a render node has to be recognised without being a real
  // device.
  void add_device(const char* name) { std::ofstream(dir_ / name).put('\0'); }
  std::filesystem::path dir_;
};

TEST_F(GraphicsFactsReading, FindsARenderNodeAmongTheDevices) {
  add_device("card0");
  EXPECT_FALSE(platform::graphics_facts(dir_).render_node) << "a display card alone draws nothing for us";
  add_device("renderD128");
  EXPECT_TRUE(platform::graphics_facts(dir_).render_node);
  // A folder that does not exist counts as having no render node; it is not an error.
  EXPECT_FALSE(platform::graphics_facts((dir_ / "missing").string()).render_node);
}

TEST_F(GraphicsFactsReading, ReadsTheVariablesAsMesaAndTheEngineDo) {
  struct Case {
    const char* value;
    bool software;
    bool forced;
  };
  // The two variables follow different rules. "false" and "" leave software rendering off yet
  // force compositing, which of these values only "0" leaves off. "YES" shows that capitals are
  // accepted for software rendering.
  const Case cases[] = {{"1", true, true},   {"true", true, true},   {"YES", true, true},
                        {"0", false, false}, {"false", false, true}, {"", false, true}};
  for (const auto& c : cases) {
    setenv("LIBGL_ALWAYS_SOFTWARE", c.value, 1);
    setenv("WEBKIT_FORCE_COMPOSITING_MODE", c.value, 1);
    const GraphicsFacts facts = platform::graphics_facts(dir_);
    EXPECT_EQ(facts.software_forced, c.software) << '"' << c.value << '"';
    EXPECT_EQ(facts.compositing_forced, c.forced) << '"' << c.value << '"';
  }
  // Unset is not the same as empty: an empty WEBKIT_FORCE_COMPOSITING_MODE forces compositing, a
  // missing one does not.
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
  const GraphicsFacts unset = platform::graphics_facts(dir_);
  EXPECT_FALSE(unset.software_forced);
  EXPECT_FALSE(unset.compositing_forced);
}

}  // namespace
}  // namespace quillock
