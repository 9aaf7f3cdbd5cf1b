#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "services/http_transport.h"

namespace quillock::services {

namespace {

// One transfer's header collection: only the last header block counts, so
// the blocks of redirects and of 1xx answers are dropped as a new one starts.
using Clock = std::chrono::steady_clock;

// Bytes of the wire as text: ISO-8859-1, each byte the code point of its value.
std::string latin1_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// An address as text: bytes outside ASCII percent-encoded, as a URL parser would.
std::string url_text(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80 && c > 0x20 && c != 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return out;
}

struct Collector {
  CURL* easy = nullptr;
  HttpSink* sink = nullptr;
  std::chrono::milliseconds stall_limit{0};
  HttpResponseHead head;
  bool head_sent = false;
  // The last time bytes moved (or the page took what was buffered).
  Clock::time_point last_activity = Clock::now();
  curl_off_t received = 0;
  curl_off_t sent = 0;
  bool stalled = false;

  void send_head() {
    if (head_sent) return;
    head_sent = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url_text(url);
    sink->on_head(std::move(head));
  }
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collector*>(user);
  const std::string_view line(data, size * count);
  if (c->head_sent) return line.size();  // trailers
  if (line.starts_with("HTTP/")) {
    c->head.headers.clear();
    // "HTTP/1.1 200 OK": the reason phrase follows the second space; HTTP/2 has none.
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    c->head.status_text = second == std::string_view::npos ? "" : latin1_text(trim(line.substr(second + 1)));
    return line.size();
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    c->head.headers.emplace_back(latin1_text(trim(line.substr(0, colon))), latin1_text(trim(line.substr(colon + 1))));
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collector*>(user);
  c->send_head();
  const size_t n = size * count;
  const bool go_on = c->sink->on_data(reinterpret_cast<const std::uint8_t*>(data), n);
  // Waiting for the page to read is not a stall of the server.
  c->last_activity = Clock::now();
  return go_on ? n : 0;
}

// Called about once a second even while nothing moves.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* c = static_cast<Collector*>(user);
  if (c->sink->cancelled()) return 1;
  const auto now = Clock::now();
  curl_off_t connected = 0;
  curl_easy_getinfo(c->easy, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected == 0) {
    // Connecting has its own time-out.
    c->last_activity = now;
  } else if (received != c->received || sent != c->sent) {
    c->received = received;
    c->sent = sent;
    c->last_activity = now;
  } else if (now - c->last_activity >= c->stall_limit) {
    c->stalled = true;
    return 1;
  }
  return 0;
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(std::string_view ca_bundle, std::string user_agent, TransferTimeouts timeouts)
      : ca_bundle_(ca_bundle), user_agent_(std::move(user_agent)), timeouts_(timeouts) {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(
        share_, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* user) {
          static_cast<CurlTransport*>(user)->share_mutex_.lock();
        });
    curl_share_setopt(
        share_, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data, void* user) { static_cast<CurlTransport*>(user)->share_mutex_.unlock(); });
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  }

  ~CurlTransport() override { curl_share_cleanup(share_); }

  void perform(const HttpRequest& request, HttpSink& sink) override {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
      sink.on_end("could not start the request");
      return;
    }
    Collector collector;
    collector.easy = easy;
    collector.sink = &sink;
    collector.stall_limit = timeouts_.stall;
    curl_slist* headers = nullptr;
    bool has_user_agent = false;
    for (const auto& [name, value] : request.headers) {
      if (curl_strequal(name.c_str(), "user-agent")) has_user_agent = true;
      // curl drops "Name:" as "remove this header"; "Name;" sends it empty.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headers = curl_slist_append(headers, line.c_str());
    }
    // The page's body goes out at once, never after a 100-continue wait.
    headers = curl_slist_append(headers, "Expect:");
    if (!has_user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent_.c_str());

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.max_redirections.value_or(20L));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     request.connect_timeout_ms.value_or(static_cast<long>(timeouts_.connect.count())));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy also switches off the *_proxy environment variables.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");

    // Trust the compiled-in roots only: no default file or folder, no
    // SSL_CERT_FILE / SSL_CERT_DIR through OpenSSL's defaults.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_blob blob{const_cast<char*>(ca_bundle_.data()), ca_bundle_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    const std::string& m = request.method;
    if (m == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (request.body || m == "POST") {
      static const std::vector<std::uint8_t> empty;
      const auto& body = request.body ? *request.body : empty;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &collector);
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);

    CURLcode code = curl_easy_perform(easy);
    if (code == CURLE_OK) {
      collector.send_head();
      sink.on_end(std::nullopt);
    } else if (sink.cancelled()) {
      sink.on_end("the request was cancelled");
    } else if (collector.stalled) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeouts_.stall).count();
      sink.on_end("error sending request for url (" + request.url +
                  "): operation timed out: nothing was received for " + std::to_string(seconds) + " s");
    } else {
      std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
      sink.on_end("error sending request for url (" + request.url + "): " + text);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }

 private:
  std::string ca_bundle_;
  std::string user_agent_;
  TransferTimeouts timeouts_;
  CURLSH* share_ = nullptr;
  std::recursive_mutex share_mutex_;  // curl may nest the share lock and the cookie lock
};

}  // namespace

std::shared_ptr<HttpTransport> make_curl_transport(std::string_view ca_bundle_pem, std::string user_agent,
                                                   TransferTimeouts timeouts) {
  return std::make_shared<CurlTransport>(ca_bundle_pem, std::move(user_agent), timeouts);
}

}  // namespace quillock::services
