#include "services/http_request_args.h"

#include <glib.h>

#include <limits>
#include <optional>

namespace quillock::services {

namespace {

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!(g_ascii_isalnum(c) ||
          std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos))
      return false;
  return true;
}

// Headers that frame or route the request belong to the transport, as web
// engines hold: a page-given Content-Length shorter than the body would put
// a second request of the page's making on the same connection.
bool is_framing_header(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "content-length", "transfer-encoding", "host", "connection", "upgrade", "expect", "te", "trailer", "keep-alive"};
  std::string lower(name);
  for (auto& c : lower) c = g_ascii_tolower(c);
  for (auto n : kNames)
    if (lower == n) return true;
  return lower.starts_with("proxy-");
}

bool is_header_value(std::string_view s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// "https://host:port/path?query" with the port always written, the form the
// scope patterns are matched against.
std::optional<std::string> scope_form(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  int port = g_uri_get_port(uri);
  if (port == -1) port = scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
  std::string out;
  if (host != nullptr && *host != '\0' && port > 0) {
    std::string h = host;
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    const char* path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);
    out = scheme + "://" + h + ":" + std::to_string(port) + (*path ? path : "/") +
          (query ? std::string("?") + query : "");
  }
  g_uri_unref(uri);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Reads and checks `fetch`'s arguments; the error text when they fail.
// `body_to_come` is the length of a body that follows in chunks.
std::variant<std::string, HttpRequest> read_request(const nlohmann::json& args, const ResolvedScope& scope,
                                                    std::uint64_t& body_to_come) {
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto present = [&](const char* name) {
    auto it = args.find(name);
    return it != args.end() && !it->is_null();
  };
  if (present("proxy")) return std::string("proxy settings are not allowed");
  if (present("danger")) return std::string("relaxed certificate checks are not allowed");

  HttpRequest request;
  auto url = text("url");
  if (!url) return std::string("fetch needs a url");
  auto form = scope_form(*url);
  if (!form || !scope_admits(scope, "url", *form)) return "url not allowed on the configured scope: " + *url;
  request.url = *url;

  request.method = text("method").value_or("GET");
  for (auto& c : request.method) c = g_ascii_toupper(c);
  if (!is_token(request.method)) return "invalid method: " + request.method;

  if (auto it = args.find("headers"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) return std::string("headers must be a list of [name, value] pairs");
    for (const auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return std::string("headers must be a list of [name, value] pairs");
      auto name = pair[0].get<std::string>();
      auto value = pair[1].get<std::string>();
      if (!is_token(name) || !is_header_value(value)) return "invalid header: " + name;
      if (is_framing_header(name)) return "header not allowed: " + name;
      request.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  if (auto body = text("body")) {
    gsize len = 0;
    guchar* raw = g_base64_decode(body->c_str(), &len);
    request.body = std::vector<std::uint8_t>(raw, raw + len);
    g_free(raw);
  } else if (present("body")) {
    return std::string("body must be base64 text");
  }
  // A large body comes in chunks while the transfer sends it; its length
  // goes to curl, which counts it as a signed number.
  if (present("bodyLength")) {
    auto it = args.find("bodyLength");
    if (!it->is_number_unsigned()) return std::string("bodyLength must be a non-negative number");
    if (request.body) return std::string("a request cannot have both body and bodyLength");
    body_to_come = it->get<std::uint64_t>();
    if (body_to_come > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::string("the request body is too large");
    if (body_to_come == 0) request.body.emplace();
  }
  // curl would quietly turn such a request into a POST.
  if ((request.body || body_to_come > 0) && (request.method == "GET" || request.method == "HEAD"))
    return "a " + request.method + " request cannot have a body";
  for (auto [name, field] : {std::pair{"maxRedirections", &request.max_redirections},
                             std::pair{"connectTimeout", &request.connect_timeout_ms}}) {
    if (!present(name)) continue;
    auto it = args.find(name);
    if (!it->is_number_unsigned()) return std::string(name) + " must be a non-negative number";
    *field = it->get<long>();
  }
  return request;
}

}  // namespace quillock::services
