// What the machine offers for drawing the web view, and the choice made from it.
#pragma once

#include <string>

namespace quillock::platform {

struct GraphicsFacts {
  // A GPU render node (/dev/dri/renderD*) is present.
  bool render_node = false;
  // Mesa is told to emulate GL on the CPU (LIBGL_ALWAYS_SOFTWARE).
  bool software_forced = false;
  // The user asked the web engine for compositing (WEBKIT_FORCE_COMPOSITING_MODE).
  bool compositing_forced = false;
};

// Reads the facts from the environment and the given device folder.
GraphicsFacts graphics_facts(const std::string& device_dir = "/dev/dri");

// Compositing pays off only on a GPU: under Mesa's CPU emulation it costs
// slower first frames, long frame gaps and memory, for nothing on our pages.
bool composite_web_view(const GraphicsFacts& facts);

}  // namespace quillock::platform
