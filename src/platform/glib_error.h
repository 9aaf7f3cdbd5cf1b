// GLib errors in the texts the page sees.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace quillock::platform {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The error's message followed by its domain and code, e.g.
// "Could not connect: No such file or directory (g-io-error-quark, 1)".
inline std::string glib_error_text(const GError* error) {
  return std::string(error->message) + " (" + g_quark_to_string(error->domain) + ", " + std::to_string(error->code) +
         ")";
}

}  // namespace quillock::platform
