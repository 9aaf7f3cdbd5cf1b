// The compiled-in description of the application the window shell opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build_info/build_info.h"
#include "config/asset_table.h"
#include "config/permission_table.h"

namespace quillock {

struct MainWindowSpec {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = QUILLOCK_PRODUCT_NAME;
  double width = 1180, height = 780;
  double min_width = 360, min_height = 560;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool zoom_hotkeys = false;
  bool persistent_profile = true;  // local storage survives restarts
};

struct AppConfiguration {
  std::string product_name = QUILLOCK_PRODUCT_NAME;
  std::string identifier = QUILLOCK_APP_ID;
  MainWindowSpec window;
};

// RGBA, rows top to bottom.
struct WindowIcon {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
};

struct AppContext {
  AppConfiguration configuration;
  const assets::EmbeddedAssetTable* assets = nullptr;
  std::optional<WindowIcon> default_window_icon;
  const PermissionTable* permissions = nullptr;
};

// Assembles the context from constants; the icon is decoded from the PNG
// compiled into the binary and left out when it cannot be read.
AppContext build_app_context(const assets::EmbeddedAssetTable& assets);

}  // namespace quillock
