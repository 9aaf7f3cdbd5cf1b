// The profile's folders: the web view's data (local storage, IndexedDB) and
// its cache, each named after the application's identifier under the user's
// data and cache folders ($XDG_DATA_HOME, $XDG_CACHE_HOME).
#pragma once

#include <string>

namespace quillock {

std::string profile_data_folder(const std::string& identifier);
std::string profile_cache_folder(const std::string& identifier);

}  // namespace quillock
