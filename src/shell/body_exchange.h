// Bodies that travel between a service and the page as bytes, through the
// app scheme, instead of as text inside bridge messages. A body is offered
// under an address of the app origin whose last segment is a random token;
// the service hands the address to the page in a key-checked answer, and the
// token names one body once: the first request for it takes it away. Only
// the app scheme reads and writes bodies; it includes WebKit, this does not.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quillock {

// The app origin's path under which bodies are found; no asset lives there.
inline constexpr std::string_view kBodyPath = "/__body/";

// What one pull of a response body found.
struct BodyRead {
  enum class Kind { kBytes, kEnd, kWait, kError };
  Kind kind = Kind::kWait;
  std::size_t size = 0;  // with kBytes
  std::string error;     // with kError: the text that ended the body
};

// A response body, or one part of it, as the app scheme reads it.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Called once, when the page's request takes the body: the address of
  // the part after this one, which the page reads next if this one is not
  // the last; "" for a body in one part.
  virtual std::string next_part() { return {}; }
  // Copies at most `size` bytes into `out`; never blocks. With kWait,
  // `wake` is called once, on any thread, when a pull may find more.
  virtual BodyRead pull(std::uint8_t* out, std::size_t size, std::function<void()> wake) = 0;
  // The reader went away before the end.
  virtual void abandon() = 0;
};

// What writing one chunk of a request body gave: the address of the next
// chunk ("" once the body is complete), or the error text.
struct BodyWrite {
  bool ok = false;
  std::string text;
};

// A request body that the page writes one chunk at a time, each chunk to
// the address the previous one answered. A chunk is answered through `done`,
// once, on any thread, when the sink has room for the next one: the page
// writes no faster than the body is taken.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual void write(std::span<const std::uint8_t> chunk, std::function<void(BodyWrite)> done) = 0;
};

// The offered bodies, by token. Entries do not own their bodies: a body that
// is gone is not found.
class BodyExchange {
 public:
  // A new token (64 hex digits of the random source) naming `body`.
  std::string offer(std::weak_ptr<BodySource> body);
  std::string offer(std::weak_ptr<BodySink> body);
  // The body of that kind behind `token`, which stops naming anything; null
  // for an unknown or used token or one of the other kind (which stays).
  std::shared_ptr<BodySource> take_source(std::string_view token);
  std::shared_ptr<BodySink> take_sink(std::string_view token);
  // Drops a token that was not taken (its body ended or was cancelled).
  void withdraw(std::string_view token);
  std::size_t size() const;

 private:
  using Body = std::variant<std::weak_ptr<BodySource>, std::weak_ptr<BodySink>>;
  std::string add(Body body);
  template <typename T>
  std::shared_ptr<T> take(std::string_view token);

  mutable std::mutex mutex_;
  std::map<std::string, Body, std::less<>> bodies_;
};

// "<app origin>/__body/<token>": where the page finds a body.
std::string body_address(std::string_view token);

// The process's one exchange, shared by the services and the app scheme.
BodyExchange& body_exchange();

}  // namespace quillock
