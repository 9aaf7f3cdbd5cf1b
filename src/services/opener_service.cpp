#include <gtk/gtk.h>

#include <array>
#include <string>

#include "services/main_window.h"
#include "services/services.h"

namespace quillock::services {

namespace {

// The address with its scheme in lower case, or nothing when it is not an
// address: no scheme, a blank or control character, or an http(s) address
// without a host.
std::optional<std::string> normalized_url(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !g_ascii_isalpha(url[0])) return std::nullopt;
  std::string out = url;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = out[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '.' && c != '-') return std::nullopt;
    out[i] = g_ascii_tolower(c);
  }
  for (unsigned char c : out)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  GUri* uri = g_uri_parse(out.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  const bool web = g_str_equal(g_uri_get_scheme(uri), "http") || g_str_equal(g_uri_get_scheme(uri), "https");
  const bool ok = !web || (host != nullptr && *host != '\0');
  g_uri_unref(uri);
  if (!ok) return std::nullopt;
  return out;
}

bool allowed_scheme(const std::string& url) {
  static constexpr std::array<std::string_view, 4> schemes = {"http:", "https:", "mailto:", "tel:"};
  for (auto s : schemes)
    if (url.starts_with(s)) return true;
  return false;
}

// Sends qualifying link clicks to the opener instead of navigating.
std::string link_click_script() {
  return R"JS((() => {
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement && (node.getAttribute("href") ?? "") !== "");
    if (!anchor) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    window.__QUILLOCK__.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
)JS";
}

}  // namespace

ServiceRegistration opener_service() {
  ServiceRegistration service{"opener", link_click_script(), {}};

  service.add("open_url", CommandThread::main_loop,
              {"opening with a named program is not allowed", "Not allowed to open url <url>"}) =
      [](Invocation inv, const ResolvedScope& scope, Responder r) {
        auto it = inv.args.find("url");
        if (it == inv.args.end() || !it->is_string()) return r.reject("open_url needs a url");
        const std::string url = it->get<std::string>();
        // The desktop's default handler only: a named program would let the
        // page choose what runs.
        if (auto with = inv.args.find("with"); with != inv.args.end() && !with->is_null())
          return r.reject("opening with a named program is not allowed");
        auto normalized = normalized_url(url);
        if (!normalized || !allowed_scheme(*normalized) || !scope_admits(scope, "url", *normalized))
          return r.reject("Not allowed to open url " + url);
        // GIO starts the handler of the scheme directly, without a shell.
        GError* error = nullptr;
        if (!gtk_show_uri_on_window(main_window(), normalized->c_str(), GDK_CURRENT_TIME, &error)) {
          std::string text = error ? error->message : "the address could not be opened";
          g_clear_error(&error);
          return r.reject(text);
        }
        r.resolve(nullptr);
      };
  return service;
}

}  // namespace quillock::services
