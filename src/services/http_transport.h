// The HTTP transport behind the "http" service: one blocking transfer at a
// time per call, reporting to a sink. Only the implementation includes curl.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock::services {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request body that comes while its transfer runs, so that a large one is
// never held whole.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // Copies at most `size` bytes of the body into `out`, waiting until some
  // have come; 0 once none will (the transfer was cancelled).
  virtual std::size_t read(std::uint8_t* out, std::size_t size) = 0;
};

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<std::vector<std::uint8_t>> body;
  // Instead of `body`: `streamed_length` bytes read from `streamed` (not
  // owned) as the transfer sends them. Such a body goes once: a redirect
  // that would send it again fails the transfer.
  RequestBody* streamed = nullptr;
  std::uint64_t streamed_length = 0;
  std::optional<long> max_redirections;
  std::optional<long> connect_timeout_ms;
};

struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HeaderList headers;
};

// What ended a failed transfer, as far as the transport can tell it apart:
// whether the server was reached at all, and if so what went wrong. The
// page words its message from the kind; the text stays for logs and readers.
enum class FailureKind {
  kUnknownHost,         // the host name is not known
  kRefused,             // the server refused the connection
  kUnreachable,         // the network has no way to the server
  kConnectTimeout,      // no connection within the connect time-out
  kNotReached,          // no connection, for another reason
  kCertificate,         // the server's certificate is not trusted
  kSecureConnection,    // the secure connection could not be set up
  kNotHttps,            // the server answered the secure connection's greeting in plain HTTP
  kNotHttp,             // the server's answer is not HTTP
  kNoAnswer,            // the server closed the connection without an answer
  kReset,               // the connection broke after it was made
  kCutOff,              // the answer ended before its announced end
  kTimedOut,            // nothing moved for the stall limit
  kTooSlow,             // too little moved within the low-speed window
  kTooLarge,            // the response body is over its limit
  kRedirectRefused,     // a redirect to another origin
  kRedirectUnreadable,  // a redirect whose address cannot be read as it would be followed
  kTooManyRedirects,    // more redirects than the request allows
  kCancelled,           // the page cancelled it
  kFailed,              // anything else
};

// The kind as the page reads it: "unknown-host", "refused", …
std::string_view failure_kind_name(FailureKind kind);

struct TransferFailure {
  FailureKind kind = FailureKind::kFailed;
  std::string message;   // the transport's own text
  std::string redirect;  // for a refused redirect: the address it named
  // For a certificate that is not trusted, what is wrong with it when the
  // check tells: "self-signed", "unknown-issuer" (its root is none of ours),
  // "expired", "not-yet-valid" or "wrong-name"; empty otherwise.
  std::string certificate;
};

// Called on the transfer's thread, in this order: `on_head` at most once,
// `on_data` any number of times, `on_end` exactly once.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  virtual void on_head(HttpResponseHead head) = 0;
  // May block until the reader has room; false aborts the transfer.
  virtual bool on_data(const std::uint8_t* data, std::size_t size) = 0;
  // Nothing on success.
  virtual void on_end(std::optional<TransferFailure> failure) = 0;
  // Polled while the transfer waits on the network.
  virtual bool cancelled() const = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Blocks until the transfer has ended; thread-safe.
  virtual void perform(const HttpRequest& request, HttpSink& sink) = 0;
};

// The host's own limits on every transfer, so that a hung, slow or endless
// server ends the transfer instead of holding it (and memory) for ever. A
// request's own connect time-out replaces the default one. Time the transfer
// spends waiting for the page to read counts for none of them.
struct TransferLimits {
  std::chrono::milliseconds connect{30'000};
  // No byte received or sent for this long fails the transfer.
  std::chrono::milliseconds stall{60'000};
  // Fewer than `slow_bytes` received and sent within a window of this length
  // fails the transfer: a server that trickles a byte now and then.
  std::chrono::milliseconds slow_window{60'000};
  std::uint64_t slow_bytes = 1024;
  // The largest response body (as decoded): well above the largest real
  // answers (a sync of 50,000 items is about 90 MB, a Send or attachment file
  // at most 500 MB).
  std::uint64_t response_body = std::uint64_t{1} << 30;
};
// The libcurl transport: certificates are checked against `ca_bundle_pem`
// only (never the system store or the environment), no proxy, redirects
// only to http and https and never to another origin (scheme, host and
// port): such a redirect, or one whose address cannot be read as curl would
// follow it, fails the transfer before anything is sent there, since the
// request's body and headers would go with it. One in-memory
// cookie store per transport. Header names and values and the status text
// are byte strings, handed on as ISO-8859-1 text (as web engines do), so
// every byte reaches the page.
std::shared_ptr<HttpTransport> make_curl_transport(std::string_view ca_bundle_pem, std::string user_agent,
                                                   TransferLimits limits = {});

// A redirect the transport does not follow: to another origin, or to an
// address that cannot be read the way curl would follow it.
struct RefusedRedirect {
  bool unreadable = false;
  // As curl would follow it; the header's own text when it cannot be read.
  std::string address;
  // The refusal as the transfer's error tells it.
  std::string text() const;
};

// The transport's rule for a redirect from `current` (the address it is at)
// to `location` (the Location value, its bytes as they came), read as curl
// follows it: nothing when it stays within the origin of `current` (however
// its address is written), else the refusal.
std::optional<RefusedRedirect> refused_redirect(std::string_view current, std::string_view location);

// The root certificates compiled into the binary (PEM).
std::string_view compiled_root_bundle();

}  // namespace quillock::services
