// The app's own origin, spelled here only: the app scheme serves the page
// and the HTTP bodies there, and the shell trusts pages of it alone.
#pragma once

#include <string_view>

#define QUILLOCK_APP_SCHEME "quillock"
#define QUILLOCK_APP_ORIGIN QUILLOCK_APP_SCHEME "://localhost"

namespace quillock {

inline constexpr char kAppScheme[] = QUILLOCK_APP_SCHEME;
inline constexpr char kAppHost[] = "localhost";
// As the Origin and CORS headers spell it.
inline constexpr std::string_view kAppOrigin = QUILLOCK_APP_ORIGIN;
// The page's address, and the pattern of every address of the origin.
inline constexpr char kAppUrl[] = QUILLOCK_APP_ORIGIN "/";
inline constexpr char kAppUrlPattern[] = QUILLOCK_APP_ORIGIN "/*";

}  // namespace quillock

#undef QUILLOCK_APP_ORIGIN
#undef QUILLOCK_APP_SCHEME
