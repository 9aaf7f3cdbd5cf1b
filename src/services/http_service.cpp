#include "services/http_service.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "services/http_request_args.h"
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
