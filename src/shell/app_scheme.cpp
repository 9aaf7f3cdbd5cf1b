#include "shell/app_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/asset_serving.h"
#include "shell/body_exchange.h"
#include "shell/body_stream.h"

namespace quillock {

namespace {

// The web view does not say which frame sent a command, so the app has no
// frames at all: it loads none and is loaded into none. This holds beside
// whatever policy the page itself sets.
constexpr char kFramePolicy[] = "frame-src 'none'; frame-ancestors 'none'";

// The response header that carries the address of a body's next part.
constexpr char kNextPartHeader[] = "Quillock-Next-Part";

// Every answer of the origin carries these; a body is never kept in a cache.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, guint status,
            const char* content_type, bool no_store, const std::string& next_part = {}) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kFramePolicy);
  if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!next_part.empty()) soup_message_headers_append(headers, kNextPartHeader, next_part.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body, guint status,
                  const char* content_type, bool no_store) {
  auto* bytes = new std::vector<std::uint8_t>(std::move(body));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(gbytes)), status, content_type, no_store);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

void finish_text(WebKitURISchemeRequest* request, guint status, std::string_view text) {
  finish_bytes(request, std::vector<std::uint8_t>(text.begin(), text.end()), status, "text/plain; charset=utf-8", true);
}

// Every refusal of the body route is the same answer, so that it tells
// nothing about the tokens it was asked for.
void refuse_body(WebKitURISchemeRequest* request) { finish_text(request, 404, "no such body"); }

struct ChunkAnswer {
  WebKitURISchemeRequest* request;
  BodyWrite written;
};

// The chunk's answer may come on a transfer's thread; the request is
// finished on the main loop.
void write_chunk(WebKitURISchemeRequest* request, BodySink& sink, std::span<const std::uint8_t> chunk) {
  g_object_ref(request);
  sink.write(chunk, [request](BodyWrite written) {
    g_main_context_invoke(
        nullptr,
        +[](gpointer data) -> gboolean {
          std::unique_ptr<ChunkAnswer> answer(static_cast<ChunkAnswer*>(data));
          finish_text(answer->request, answer->written.ok ? 200 : 409, answer->written.text);
          g_object_unref(answer->request);
          return G_SOURCE_REMOVE;
        },
        new ChunkAnswer{request, std::move(written)});
  });
}

// A chunk is read from the request's body straight into its buffer, in
// reads of one chunk and a byte (the page's chunks are at most 8 MiB), so
// that a whole chunk and its end come in two reads: a splice reads 8 KiB at
// a time, one main-loop turn each.
constexpr std::size_t kChunkRead = 8 * 1024 * 1024 + 1;

struct ChunkRead {
  WebKitURISchemeRequest* request;
  std::shared_ptr<BodySink> sink;
  GInputStream* body;
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;
};

void read_chunk(std::unique_ptr<ChunkRead> job);

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ChunkRead> job(static_cast<ChunkRead*>(data));
  GError* error = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (n > 0) {
    job->filled += static_cast<std::size_t>(n);
    return read_chunk(std::move(job));
  }
  if (n < 0) {
    finish_text(job->request, 400, std::string("the chunk could not be read: ") + error->message);
    g_error_free(error);
  } else {
    write_chunk(job->request, *job->sink, {job->bytes.data(), job->filled});
  }
  g_input_stream_close(job->body, nullptr, nullptr);
  g_object_unref(job->body);
  g_object_unref(job->request);
}

void read_chunk(std::unique_ptr<ChunkRead> job) {
  if (job->filled == job->bytes.size()) job->bytes.resize(job->filled + kChunkRead);
  ChunkRead* raw = job.release();
  g_input_stream_read_async(raw->body, raw->bytes.data() + raw->filled, raw->bytes.size() - raw->filled,
                            G_PRIORITY_DEFAULT, nullptr, on_chunk_read, raw);
}

// The bodies of the HTTP service: a GET reads (a part of) a response body
// as the transfer delivers it, with the next part's address in a header; a
// POST writes one chunk of a request body. Only the app's own page gets
// them; the token in the address is the only way in.
void serve_body(WebKitURISchemeRequest* request, std::string_view token) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view == nullptr || !is_app_url(webkit_web_view_get_uri(view))) return refuse_body(request);
  const std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  if (method == "GET") {
    auto source = body_exchange().take_source(token);
    if (!source) return refuse_body(request);
    const std::string next = source->next_part();
    GInputStream* stream = body_stream_new(std::move(source));
    finish(request, stream, -1, 200, "application/octet-stream", true, next);
    g_object_unref(stream);
    return;
  }
  if (method != "POST") return refuse_body(request);
  auto sink = body_exchange().take_sink(token);
  if (!sink) return refuse_body(request);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return write_chunk(request, *sink, {});
  read_chunk(std::unique_ptr<ChunkRead>(
      new ChunkRead{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(sink), body, {}, 0}));
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const assets::EmbeddedAssetTable*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), kAppHost) != 0) {
    if (uri) g_uri_unref(uri);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  if (path.starts_with(kBodyPath)) return serve_body(request, std::string_view(path).substr(kBodyPath.size()));
  assets::AssetResponse served = assets::serve_asset(assets, path);
  finish_bytes(request, std::move(served.body), static_cast<guint>(served.status), served.mime_type.c_str(), false);
}

}  // namespace

bool is_app_url(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, kAppUrl); }

void register_app_scheme(WebKitWebContext* context, const assets::EmbeddedAssetTable& assets) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_scheme_request,
                                         const_cast<assets::EmbeddedAssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace quillock
