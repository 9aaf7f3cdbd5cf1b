#include "services/http_service.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "services/services.h"
#include "shell/task_pool.h"

namespace quillock::services {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
// A transfer waits for the page to read once this much is buffered.
constexpr std::size_t kBufferLimit = 1024 * 1024;

constexpr char kCancelled[] = "the request was cancelled";

std::string base64(const std::uint8_t* data, std::size_t size) {
  gchar* text = g_base64_encode(data, size);
  std::string out = text;
  g_free(text);
  return out;
}

// One request from `fetch` to the end of its body. The transfer thread and
// the main loop meet here under the mutex. `release` drops the transfer's
// handles once nothing more can be asked of it; it takes the handle table's
// lock, which is never held while a transfer's lock is taken.
class Transfer final : public HttpSink {
 public:
  using Release = std::function<void(std::uint64_t request_rid, std::uint64_t body_rid)>;

  // `body_to_come` bytes of the body follow through `write_body` before the
  // request may be sent.
  Transfer(HttpRequest request, std::uint64_t body_to_come, std::uint64_t request_rid, Release release)
      : request_(std::move(request)),
        body_to_come_(body_to_come),
        request_rid_(request_rid),
        release_(std::move(release)) {}

  const HttpRequest& request() const { return request_; }

  // Answers `send` with the head (and the body handle) once it is known.
  // False when the transfer was cancelled or sent already.
  bool await_head(Responder send, std::uint64_t body_rid) {
    std::lock_guard lock(mutex_);
    if (cancelled_ || sent_) {
      send.reject(cancelled_ ? kCancelled : "the request was sent already");
      return false;
    }
    if (body_to_come_ > 0) {
      send.reject("the request body is incomplete: " + std::to_string(body_to_come_) + " bytes are missing");
      return false;
    }
    sent_ = true;
    send_ = std::move(send);
    body_rid_ = body_rid;
    return true;
  }

  // Appends the next piece of a body announced by its length; the error
  // text when it does not fit.
  std::optional<std::string> write_body(const std::vector<std::uint8_t>& piece) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return kCancelled;
    if (sent_) return "the request was sent already";
    if (piece.size() > body_to_come_) return "the body is longer than its announced length";
    request_.body->insert(request_.body->end(), piece.begin(), piece.end());
    body_to_come_ -= piece.size();
    return std::nullopt;
  }

  void read(Responder reader) {
    std::lock_guard lock(mutex_);
    if (reader_) return reader.reject("a read of this body is already pending");
    if (!answer_read(reader)) reader_ = std::move(reader);
  }

  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      if (send_) send_->reject(kCancelled), send_.reset();
      if (reader_) reader_->reject(kCancelled), reader_.reset();
      room_.notify_all();
    }
    release_(request_rid_, body_rid_);
  }

  // --- HttpSink, on the transfer's thread ---
  void on_head(HttpResponseHead head) override {
    std::lock_guard lock(mutex_);
    head_sent_ = true;
    if (!send_) return;
    nlohmann::json headers = nlohmann::json::array();
    for (auto& [name, value] : head.headers) headers.push_back({name, value});
    send_->resolve({{"status", head.status},
                    {"statusText", head.status_text},
                    {"url", head.url},
                    {"headers", std::move(headers)},
                    {"rid", body_rid_}});
    send_.reset();
  }

  bool on_data(const std::uint8_t* data, std::size_t size) override {
    std::unique_lock lock(mutex_);
    if (cancelled_) return false;
    buffer_.insert(buffer_.end(), data, data + size);
    if (reader_ && answer_read(*reader_)) reader_.reset();
    room_.wait(lock, [this] { return cancelled_ || buffer_.size() < kBufferLimit; });
    return !cancelled_;
  }

  void on_end(std::optional<std::string> error) override {
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      error_ = std::move(error);
      if (send_) send_->reject(error_.value_or(kCancelled)), send_.reset();
      done = !head_sent_;  // nobody will read a body that never came
      if (reader_ && answer_read(*reader_)) reader_.reset();
    }
    if (done) release_(request_rid_, body_rid_);
  }

  bool cancelled() const override {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  // Answers a read from what is there; false when the reader must wait.
  // The end of the body (or its error) drops the handles first, so that a
  // read after the answer finds them gone. Callers hold a reference to the
  // transfer, so dropping the handles never destroys it under the lock.
  bool answer_read(const Responder& reader) {
    if (cancelled_) {
      reader.reject(kCancelled);
      return true;
    }
    if (!buffer_.empty()) {
      const std::size_t n = std::min(buffer_.size(), kChunkSize);
      std::vector<std::uint8_t> chunk(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
      chunk.push_back(0);
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
      room_.notify_all();
      reader.resolve(base64(chunk.data(), chunk.size()));
      return true;
    }
    if (!ended_) return false;
    release_(request_rid_, body_rid_);
    if (error_) {
      reader.reject(*error_);
    } else {
      const std::uint8_t end = 1;
      reader.resolve(base64(&end, 1));
    }
    return true;
  }

  HttpRequest request_;  // fixed once sent
  std::uint64_t body_to_come_;
  const std::uint64_t request_rid_;
  const Release release_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::optional<Responder> send_;
  std::optional<Responder> reader_;
  std::uint64_t body_rid_ = 0;
  std::deque<std::uint8_t> buffer_;
  bool sent_ = false;
  bool head_sent_ = false;
  bool ended_ = false;
  bool cancelled_ = false;
  std::optional<std::string> error_;
};

// The service's handles: a request handle from `fetch` and a body handle
// from `fetch_send` name the same transfer; both go when it is released,
// which may happen on a transfer thread.
class HandleTable {
 public:
  std::uint64_t new_rid() {
    std::lock_guard lock(mutex_);
    return next_rid_++;
  }
  void put(std::uint64_t rid, std::shared_ptr<Transfer> transfer) {
    std::lock_guard lock(mutex_);
    handles_[rid] = std::move(transfer);
  }
  std::shared_ptr<Transfer> find(std::optional<std::uint64_t> rid) {
    std::lock_guard lock(mutex_);
    auto it = rid ? handles_.find(*rid) : handles_.end();
    return it == handles_.end() ? nullptr : it->second;
  }
  void release(std::uint64_t a, std::uint64_t b) {
    std::lock_guard lock(mutex_);
    handles_.erase(a);
    handles_.erase(b);
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> handles_;
  std::uint64_t next_rid_ = 1;
};

struct HttpState {
  std::shared_ptr<HttpTransport> transport;
  HandleTable handles;
};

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

std::optional<std::uint64_t> rid_of(const Invocation& inv) {
  auto it = inv.args.find("rid");
  if (it == inv.args.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// A command whose bytes travel as its body names its handle in a header.
std::optional<std::uint64_t> rid_header_of(const Invocation& inv) {
  auto it = inv.headers.find("rid");
  guint64 rid = 0;
  if (it == inv.headers.end() || !g_ascii_string_to_unsigned(it->second.c_str(), 10, 1, G_MAXUINT64, &rid, nullptr))
    return std::nullopt;
  return rid;
}

// Reads and checks `fetch`'s arguments; the error text when they fail.
// `body_to_come` is the length of a body that follows in pieces.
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
  // A large body comes in pieces, so that no message has to carry all of it
  // and the host holds it once, in the buffer reserved here.
  if (present("bodyLength")) {
    auto it = args.find("bodyLength");
    if (!it->is_number_unsigned()) return std::string("bodyLength must be a non-negative number");
    if (request.body) return std::string("a request cannot have both body and bodyLength");
    body_to_come = it->get<std::uint64_t>();
    request.body.emplace();
    try {
      request.body->reserve(static_cast<std::size_t>(body_to_come));
    } catch (const std::exception&) {
      return std::string("the request body is too large");
    }
  }
  // curl would quietly turn such a request into a POST.
  if (request.body && (request.method == "GET" || request.method == "HEAD"))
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

}  // namespace

std::string http_user_agent() { return "quillock-http/" QUILLOCK_VERSION; }

ServiceRegistration http_service(std::shared_ptr<HttpTransport> transport) {
  auto state = std::make_shared<HttpState>();
  state->transport = std::move(transport);
  std::weak_ptr<HttpState> weak = state;
  ServiceRegistration service{"http", std::nullopt, {}};

  service.commands["fetch"] = [state, weak](Invocation inv, const ResolvedScope& scope, Responder r) {
    std::uint64_t body_to_come = 0;
    auto request = read_request(inv.args, scope, body_to_come);
    if (auto* error = std::get_if<std::string>(&request)) return r.reject(*error);
    const std::uint64_t rid = state->handles.new_rid();
    auto release = [weak](std::uint64_t request_rid, std::uint64_t body_rid) {
      if (auto s = weak.lock()) s->handles.release(request_rid, body_rid);
    };
    state->handles.put(
        rid, std::make_shared<Transfer>(std::get<HttpRequest>(std::move(request)), body_to_come, rid, release));
    r.resolve(rid);
  };

  service.commands["fetch_write_body"] = [state](Invocation inv, const ResolvedScope&, Responder r) {
    auto transfer = state->handles.find(rid_header_of(inv));
    if (!transfer) return r.reject("unknown request handle");
    if (!inv.body) return r.reject("fetch_write_body needs the bytes as the request body");
    if (auto error = transfer->write_body(*inv.body)) return r.reject(*error);
    r.resolve(nullptr);
  };

  service.commands["fetch_send"] = [state](Invocation inv, const ResolvedScope&, Responder r) {
    auto transfer = state->handles.find(rid_of(inv));
    if (!transfer) return r.reject("unknown request handle");
    const std::uint64_t body_rid = state->handles.new_rid();
    if (!transfer->await_head(r, body_rid)) return;
    state->handles.put(body_rid, transfer);
    // A transfer may wait for the page's reads as long as it likes, so it
    // runs on the blocking pool and never starves the workers.
    spawn_blocking([transfer, transport = state->transport] { transport->perform(transfer->request(), *transfer); });
  };

  service.commands["fetch_read_body"] = [state](Invocation inv, const ResolvedScope&, Responder r) {
    auto transfer = state->handles.find(rid_of(inv));
    if (!transfer) return r.reject("unknown body handle");
    transfer->read(r);
  };

  // Both cancels answer null also for a handle that is already gone: the
  // page may cancel after the transfer has ended.
  service.commands["fetch_cancel"] = [state](Invocation inv, const ResolvedScope&, Responder r) {
    if (auto transfer = state->handles.find(rid_of(inv))) transfer->cancel();
    r.resolve(nullptr);
  };

  service.commands["fetch_cancel_body"] = [state](Invocation inv, const ResolvedScope&, Responder r) {
    if (auto transfer = state->handles.find(rid_of(inv))) transfer->cancel();
    r.resolve(nullptr);
  };
  return service;
}

ServiceRegistration http_service() {
  return http_service(make_curl_transport(compiled_root_bundle(), http_user_agent()));
}

}  // namespace quillock::services
