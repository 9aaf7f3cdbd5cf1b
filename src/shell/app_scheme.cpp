#include "shell/app_scheme.h"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "config/asset_serving.h"

namespace quillock {

namespace {

constexpr char kScheme[] = "quillock";

// The web view does not say which frame sent a command, so the app has no
// frames at all: it loads none and is loaded into none. This holds beside
// whatever policy the page itself sets.
constexpr char kFramePolicy[] = "frame-src 'none'; frame-ancestors 'none'";

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const assets::EmbeddedAssetTable*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    if (uri) g_uri_unref(uri);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  assets::AssetResponse served = assets::serve_asset(assets, g_uri_get_path(uri));
  g_uri_unref(uri);

  auto* bytes = new std::vector<std::uint8_t>(std::move(served.body));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(assets::kAppOrigin).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kFramePolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

}  // namespace

bool is_app_url(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, kAppUrl); }

void register_app_scheme(WebKitWebContext* context, const assets::EmbeddedAssetTable& assets) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request,
                                         const_cast<assets::EmbeddedAssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace quillock
