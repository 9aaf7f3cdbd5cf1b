/*
 * Joins GLib's per-user data or cache folder with the identifier; it only builds the path and
 * creates nothing on disk.
 */
#include "shell/profile_folders.h"

#include <glib.h>

namespace quillock {

namespace {

std::string folder_in(const char* base, const std::string& identifier) {
  gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  // Copied first, as GLib's string must be freed here.
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

std::string profile_data_folder(const std::string& identifier) { return folder_in(g_get_user_data_dir(), identifier); }

std::string profile_cache_folder(const std::string& identifier) {
  return folder_in(g_get_user_cache_dir(), identifier);
}

}  // namespace quillock
