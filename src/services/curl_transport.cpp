#include <curl/curl.h>
#include <openssl/x509_vfy.h>  // the codes of curl's certificate verdict; no OpenSSL call

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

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

// How curl reads the request's own address, and a redirect's address
// against the address it is at when it follows the redirect. A redirect is
// judged by the reading curl will follow, never by a stricter one of ours:
// where the two differ, curl would go where we did not look.
constexpr unsigned int kRequestUrlFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
constexpr unsigned int kRedirectUrlFlags = CURLU_URLENCODE | CURLU_ALLOW_SPACE;

struct ReadAddress {
  std::string url;     // as curl writes it
  std::string origin;  // "scheme://host:port" in lower case, the port always written
};

// `target` read the way curl follows it from `current` (or `current` itself
// when there is none); nothing when curl cannot read it so.
std::optional<ReadAddress> read_address(const std::string& current, const std::string* target) {
  CURLU* u = curl_url();
  std::optional<ReadAddress> read;
  if (curl_url_set(u, CURLUPART_URL, current.c_str(), kRequestUrlFlags) == CURLUE_OK &&
      (target == nullptr || curl_url_set(u, CURLUPART_URL, target->c_str(), kRedirectUrlFlags) == CURLUE_OK)) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
      std::string origin = std::string(scheme) + "://" + host + ":" + port;
      for (auto& c : origin) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      read = ReadAddress{full, std::move(origin)};
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(full);
  }
  curl_url_cleanup(u);
  return read;
}

bool is_header_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A header line's value as curl takes it: after the colon and any white
// space, up to the first CR, LF or NUL, without white space at its end.
std::string header_value(std::string_view line) {
  const auto colon = line.find(':');
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  while (!value.empty() && is_header_space(value.front())) value.remove_prefix(1);
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  while (!value.empty() && is_header_space(value.back())) value.remove_suffix(1);
  return std::string(value);
}

struct Collector {
  CURL* easy = nullptr;
  HttpSink* sink = nullptr;
  TransferLimits limits;
  HttpResponseHead head;
  bool head_sent = false;
  // The last time bytes moved (or the page took what was buffered).
  Clock::time_point last_activity = Clock::now();
  curl_off_t received = 0;
  curl_off_t sent = 0;
  // The low-speed window: when it began and what had moved by then.
  Clock::time_point window_start = Clock::now();
  curl_off_t window_moved = 0;
  std::uint64_t body_bytes = 0;
  RequestBody* upload = nullptr;  // a request body read while it is sent
  std::uint64_t uploaded = 0;
  bool stalled = false;
  bool slow = false;
  bool too_large = false;
  // The request's own address: the transfer reaches its origin only.
  std::string request_url;
  // The redirect's address as curl takes it from the header block being read.
  std::optional<std::string> location;
  std::optional<RefusedRedirect> refused;

  void send_head() {
    if (head_sent) return;
    head_sent = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url_text(url);
    sink->on_head(std::move(head));
  }

  // At the end of a header block: a redirect that curl would follow to
  // another origin, or to an address that cannot be read as curl would
  // follow it, ends the transfer here, before curl connects anywhere.
  bool redirect_allowed() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    auto taken = std::exchange(location, std::nullopt);
    if (status < 300 || status > 399 || !taken) return true;
    char* current = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || current == nullptr)
      current = request_url.data();
    refused = refused_redirect(current, *taken);
    return !refused;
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
  if (line.size() >= 5 && curl_strnequal(line.data(), "HTTP/", 5)) {
    c->head.headers.clear();
    c->location.reset();
    // "HTTP/1.1 200 OK": the reason phrase follows the second space; HTTP/2 has none.
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    c->head.status_text = second == std::string_view::npos ? "" : latin1_text(trim(line.substr(second + 1)));
    return line.size();
  }
  if (line == "\r\n" || line == "\n") return c->redirect_allowed() ? line.size() : 0;
  // curl follows the first "Location:" of a block that is not empty, read from the line's bytes.
  if (!c->location && line.size() >= 9 && curl_strnequal(line.data(), "Location:", 9)) {
    auto value = header_value(line);
    if (!value.empty()) c->location = std::move(value);
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    c->head.headers.emplace_back(latin1_text(trim(line.substr(0, colon))), latin1_text(trim(line.substr(colon + 1))));
  return line.size();
}

// Called before every request goes out, the first one and each redirect's:
// the last word on where the transfer goes, taken from the address curl is
// at, so that no redirect that got past its header block reaches another origin.
int on_prereq(void* user, char*, char*, int, int) {
  auto* c = static_cast<Collector*>(user);
  char* url = nullptr;
  if (curl_easy_getinfo(c->easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr)
    return CURL_PREREQFUNC_ABORT;
  c->refused = refused_redirect(c->request_url, url);
  return c->refused ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collector*>(user);
  const size_t n = size * count;
  // An announced length over the limit fails before the head reaches the page.
  curl_off_t announced = -1;
  if (!c->head_sent && curl_easy_getinfo(c->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced > 0 && static_cast<std::uint64_t>(announced) > c->limits.response_body) {
    c->too_large = true;
    return 0;
  }
  c->send_head();
  c->body_bytes += n;
  if (c->body_bytes > c->limits.response_body) {
    c->too_large = true;
    return 0;
  }
  const auto before = Clock::now();
  const bool go_on = c->sink->on_data(reinterpret_cast<const std::uint8_t*>(data), n);
  // Waiting for the page to read is not a stall or slowness of the server.
  const auto now = Clock::now();
  c->last_activity = now;
  c->window_start += now - before;
  return go_on ? n : 0;
}

// Hands curl the next bytes of a streamed request body, waiting for the page
// to write them.
size_t on_upload(char* out, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collector*>(user);
  const auto before = Clock::now();
  const std::size_t n = c->upload->read(reinterpret_cast<std::uint8_t*>(out), size * count);
  // Waiting for the page to write is not a stall or slowness of the server.
  const auto now = Clock::now();
  c->last_activity = now;
  c->window_start += now - before;
  if (n == 0) return CURL_READFUNC_ABORT;
  c->uploaded += n;
  return n;
}

// A streamed body can go back to its start only while none of it was read.
int on_upload_seek(void* user, curl_off_t offset, int origin) {
  auto* c = static_cast<Collector*>(user);
  return origin == SEEK_SET && offset == 0 && c->uploaded == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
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
    c->last_activity = c->window_start = now;
    return 0;
  }
  if (received != c->received || sent != c->sent) {
    c->received = received;
    c->sent = sent;
    c->last_activity = now;
  } else if (now - c->last_activity >= c->limits.stall) {
    c->stalled = true;
    return 1;
  }
  if (now - c->window_start >= c->limits.slow_window) {
    const curl_off_t moved = received + sent;
    if (static_cast<std::uint64_t>(moved - c->window_moved) < c->limits.slow_bytes) {
      c->slow = true;
      return 1;
    }
    c->window_start = now;
    c->window_moved = moved;
  }
  return 0;
}

std::string seconds(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// The kind of a failed transfer: our own limits and refusals first (curl
// sees them only as an aborted transfer), then curl's code, and for a
// connection that was not made the system's reason.
// What is wrong with a certificate curl did not trust, from the chain check's
// verdict. curl checks the name itself once the chain has checked out, and
// refuses a wrong one before it records that verdict, which then stays
// "unspecified".
std::string certificate_problem(CURLcode code, CURL* easy) {
  if (code != CURLE_PEER_FAILED_VERIFICATION) return "";
  long verdict = X509_V_ERR_UNSPECIFIED;
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verdict);
  switch (verdict) {
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "wrong-name";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return "self-signed";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "unknown-issuer";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "not-yet-valid";
    default:
      return "";
  }
}

// Whether a handshake failed on an answer in plain HTTP: OpenSSL reads its
// first bytes ("HTTP/1.1 …") as a record of an unknown protocol version, and
// says so in the text curl keeps, the one place that tells it.
bool plain_http_answer(std::string_view error_text) {
  return error_text.find("wrong version number") != std::string_view::npos;
}

TransferFailure failure_of(CURLcode code, CURL* easy, const Collector& c, std::string_view error_text) {
  if (c.stalled) return {FailureKind::kTimedOut};
  if (c.slow) return {FailureKind::kTooSlow};
  if (c.too_large) return {FailureKind::kTooLarge};
  if (c.refused)
    return {c.refused->unreadable ? FailureKind::kRedirectUnreadable : FailureKind::kRedirectRefused, "",
            c.refused->address};
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return {FailureKind::kUnknownHost};
    case CURLE_COULDNT_CONNECT: {
      long os_error = 0;
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
      if (os_error == ECONNREFUSED) return {FailureKind::kRefused};
      if (os_error == ENETUNREACH || os_error == EHOSTUNREACH || os_error == ENETDOWN || os_error == EHOSTDOWN)
        return {FailureKind::kUnreachable};
      if (os_error == ETIMEDOUT) return {FailureKind::kConnectTimeout};
      return {FailureKind::kNotReached};
    }
    case CURLE_OPERATION_TIMEDOUT:  // only connecting has a time-out of curl's own
      return {FailureKind::kConnectTimeout};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {FailureKind::kCertificate, "", "", certificate_problem(code, easy)};
    case CURLE_SSL_CONNECT_ERROR:
      return {plain_http_answer(error_text) ? FailureKind::kNotHttps : FailureKind::kSecureConnection};
    case CURLE_UNSUPPORTED_PROTOCOL:  // "Received HTTP/0.9": the request's scheme was checked before
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
      return {FailureKind::kNotHttp};
    case CURLE_GOT_NOTHING:
      return {FailureKind::kNoAnswer};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
      return {FailureKind::kReset};
    case CURLE_PARTIAL_FILE:
      return {FailureKind::kCutOff};
    case CURLE_TOO_MANY_REDIRECTS:
      return {FailureKind::kTooManyRedirects};
    default:
      return {FailureKind::kFailed};
  }
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(std::string_view ca_bundle, std::string user_agent, TransferLimits limits)
      : ca_bundle_(ca_bundle), user_agent_(std::move(user_agent)), limits_(limits) {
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
      sink.on_end(TransferFailure{FailureKind::kFailed, "could not start the request"});
      return;
    }
    Collector collector;
    collector.easy = easy;
    collector.sink = &sink;
    collector.limits = limits_;
    collector.request_url = request.url;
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
                     request.connect_timeout_ms.value_or(static_cast<long>(limits_.connect.count())));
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
    if (request.streamed) {
      collector.upload = request.streamed;
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.streamed_length));
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, on_upload);
      curl_easy_setopt(easy, CURLOPT_READDATA, &collector);
      curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, on_upload_seek);
      curl_easy_setopt(easy, CURLOPT_SEEKDATA, &collector);
    } else if (request.body || m == "POST") {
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
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_prereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &collector);
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);

    CURLcode code = curl_easy_perform(easy);
    if (code == CURLE_OK) {
      collector.send_head();
      sink.on_end(std::nullopt);
    } else if (sink.cancelled()) {
      sink.on_end(TransferFailure{FailureKind::kCancelled, "the request was cancelled"});
    } else {
      TransferFailure failure = failure_of(code, easy, collector, error_text);
      std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
      if (collector.stalled) {
        text = "operation timed out: nothing was received for " + seconds(limits_.stall);
      } else if (collector.slow) {
        text = "operation too slow: fewer than " + std::to_string(limits_.slow_bytes) + " bytes came or went in " +
               seconds(limits_.slow_window);
      } else if (collector.too_large) {
        text = "the response body is larger than the limit of " + size_text(limits_.response_body);
      } else if (collector.refused) {
        text = collector.refused->text();
      }
      failure.message = "error sending request for url (" + request.url + "): " + text;
      sink.on_end(std::move(failure));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }

 private:
  std::string ca_bundle_;
  std::string user_agent_;
  TransferLimits limits_;
  CURLSH* share_ = nullptr;
  std::recursive_mutex share_mutex_;  // curl may nest the share lock and the cookie lock
};

}  // namespace

std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::kUnknownHost:
      return "unknown-host";
    case FailureKind::kRefused:
      return "refused";
    case FailureKind::kUnreachable:
      return "unreachable";
    case FailureKind::kConnectTimeout:
      return "connect-timeout";
    case FailureKind::kNotReached:
      return "not-reached";
    case FailureKind::kCertificate:
      return "certificate";
    case FailureKind::kSecureConnection:
      return "secure-connection";
    case FailureKind::kNotHttps:
      return "not-https";
    case FailureKind::kNotHttp:
      return "not-http";
    case FailureKind::kNoAnswer:
      return "no-answer";
    case FailureKind::kReset:
      return "reset";
    case FailureKind::kCutOff:
      return "cut-off";
    case FailureKind::kTimedOut:
      return "timed-out";
    case FailureKind::kTooSlow:
      return "too-slow";
    case FailureKind::kTooLarge:
      return "too-large";
    case FailureKind::kRedirectRefused:
      return "redirect-refused";
    case FailureKind::kRedirectUnreadable:
      return "redirect-unreadable";
    case FailureKind::kTooManyRedirects:
      return "too-many-redirects";
    case FailureKind::kCancelled:
      return "cancelled";
    case FailureKind::kFailed:
      break;
  }
  return "failed";
}

std::string RefusedRedirect::text() const {
  return (unreadable ? "redirect to an address that cannot be read refused: "
                     : "redirect to another origin refused: ") +
         address;
}

std::optional<RefusedRedirect> refused_redirect(std::string_view current, std::string_view location) {
  const std::string from(current);
  const std::string to(location);
  const auto here = read_address(from, nullptr);
  const auto there = read_address(from, &to);
  if (!here || !there) return RefusedRedirect{true, url_text(location)};
  if (there->origin != here->origin) return RefusedRedirect{false, url_text(there->url)};
  return std::nullopt;
}

std::shared_ptr<HttpTransport> make_curl_transport(std::string_view ca_bundle_pem, std::string user_agent,
                                                   TransferLimits limits) {
  return std::make_shared<CurlTransport>(ca_bundle_pem, std::move(user_agent), limits);
}

}  // namespace quillock::services
