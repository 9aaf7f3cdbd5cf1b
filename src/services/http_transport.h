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

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<long> max_redirections;
  std::optional<long> connect_timeout_ms;
};

struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HeaderList headers;
};

// Called on the transfer's thread, in this order: `on_head` at most once,
// `on_data` any number of times, `on_end` exactly once.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  virtual void on_head(HttpResponseHead head) = 0;
  // May block until the reader has room; false aborts the transfer.
  virtual bool on_data(const std::uint8_t* data, std::size_t size) = 0;
  // `error` is the transport's error text, or nothing on success.
  virtual void on_end(std::optional<std::string> error) = 0;
  // Polled while the transfer waits on the network.
  virtual bool cancelled() const = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Blocks until the transfer has ended; thread-safe.
  virtual void perform(const HttpRequest& request, HttpSink& sink) = 0;
};

// The host's own limits on every transfer, so that a hung server ends the
// transfer instead of holding it for ever. A request's own connect time-out
// replaces the default one.
struct TransferTimeouts {
  std::chrono::milliseconds connect{30'000};
  // No byte received or sent for this long fails the transfer. Time the
  // transfer spends waiting for the page to read does not count.
  std::chrono::milliseconds stall{60'000};
};

// The libcurl transport: certificates are checked against `ca_bundle_pem`
// only (never the system store or the environment), no proxy, redirects
// only to http and https, one in-memory cookie store per transport. Header
// names and values and the status text are byte strings, handed on as
// ISO-8859-1 text (as web engines do), so every byte reaches the page.
std::shared_ptr<HttpTransport> make_curl_transport(std::string_view ca_bundle_pem, std::string user_agent,
                                                   TransferTimeouts timeouts = {});

// The root certificates compiled into the binary (PEM).
std::string_view compiled_root_bundle();

}  // namespace quillock::services
