// The compiled-in description of the application the window shell opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/asset_table.h"
#include "config/permission_table.h"

namespace quillock {

struct MainWindowSpec {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Quillock";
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
  std::string product_name = "Quillock";
  std::string version = "0.1.0";
  std::string identifier = "com.hollisk.quillock";
  std::vector<MainWindowSpec> windows{MainWindowSpec{}};
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};

struct PackageMetadata {
  std::string name = "Quillock";
  SemanticVersion version{0, 1, 0};
  std::string authors = "Hollisk";
  std::string description = "Self-hosted Vaultwarden password manager client";
  std::string package_name = "quillock-client";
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
  PackageMetadata package;
  const PermissionTable* permissions = nullptr;
};

// Parses "major.minor.patch"; anything else is nothing.
std::optional<SemanticVersion> parse_semantic_version(const std::string& text);

// Assembles the context from constants; the icon is decoded from the PNG
// compiled into the binary and left out when it cannot be read.
AppContext build_app_context(const assets::EmbeddedAssetTable& assets);

}  // namespace quillock
