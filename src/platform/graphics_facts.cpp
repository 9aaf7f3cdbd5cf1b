#include "platform/graphics_facts.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>

namespace quillock::platform {

namespace {

// Mesa's reading of a boolean variable: unset or unknown words are false.
bool env_true(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  for (const char* word : {"1", "true", "y", "yes"})
    if (strcasecmp(value, word) == 0) return true;
  return false;
}

bool has_render_node(const std::string& device_dir) {
  DIR* dir = opendir(device_dir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
  closedir(dir);
  return found;
}

}  // namespace

GraphicsFacts graphics_facts(const std::string& device_dir) {
  GraphicsFacts facts;
  facts.render_node = has_render_node(device_dir);
  facts.software_forced = env_true("LIBGL_ALWAYS_SOFTWARE");
  // The engine itself takes any value but "0" as a request.
  const char* forced = std::getenv("WEBKIT_FORCE_COMPOSITING_MODE");
  facts.compositing_forced = forced != nullptr && std::strcmp(forced, "0") != 0;
  return facts;
}

bool composite_web_view(const GraphicsFacts& facts) {
  if (facts.compositing_forced) return true;
  return facts.render_node && !facts.software_forced;
}

}  // namespace quillock::platform
