#include "services/http_service.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "build_info/build_info.h"
#include "services/http_request_args.h"
#include "services/services.h"
#include "shell/task_pool.h"

namespace quillock::services {

namespace {

constexpr char kCancelled[] = "the request was cancelled";

// A failed transfer as the page reads it: its kind beside the transport's text.
nlohmann::json failure_json(const TransferFailure& failure) {
  nlohmann::json out{{"kind", failure_kind_name(failure.kind)}, {"message", failure.message}};
  if (!failure.redirect.empty()) out["redirect"] = failure.redirect;
  if (!failure.certificate.empty()) out["certificate"] = failure.certificate;
  return out;
}

// fetch_send's answer for a transfer that failed before its head came.
nlohmann::json failed_send(const TransferFailure& failure) { return {{"failure", failure_json(failure)}}; }

const TransferFailure kCancelledFailure{FailureKind::kCancelled, kCancelled};

class Transfer;

// One part of a response body, read from one address: at most
// kHttpBodyPart bytes, and the address of the next part is handed out only
// when this one is taken. So the page holds back the transfer by not asking,
// however fast the web view drains what it asked for. The page may ask for
// the next part while it still reads this one, so that no round trip stands
// between the two: the next part's read waits until this one has had all
// its bytes. A whole part ends only once the next one is taken (or the
// transfer has ended): until then its read stays open, so that a page that
// cancels it is seen, and ends the transfer, even when the web view has
// drained every byte of it.
class ResponsePart final : public BodySource {
 public:
  ResponsePart(std::weak_ptr<Transfer> transfer, std::shared_ptr<const std::atomic<bool>> delivered, std::size_t index)
      : transfer_(std::move(transfer)), delivered_(std::move(delivered)), index_(index) {}
  std::string next_part() override;
  BodyRead pull(std::uint8_t* out, std::size_t size, std::function<void()> wake) override;
  void abandon() override;

 private:
  std::weak_ptr<Transfer> transfer_;  // gone once it has ended and been released
  // Set once the transfer handed out its whole body: the part asked for
  // ahead may find the end and let the transfer go before the part before it
  // has read its own end, which is then an end, not a cancel.
  const std::shared_ptr<const std::atomic<bool>> delivered_;
  const std::size_t index_;  // 0 for the body's first part
  std::size_t left_ = kHttpBodyPart;
};

// One request from `fetch` to the end of its body. The transfer thread and
// the main loop meet here under the mutex. `release` drops the transfer's
// handles once nothing more can be asked of it; it takes the handle table's
// lock, which is never held while a transfer's lock is taken. The bodies
// travel through `bodies`: the request body (announced by its length) in
// chunks the page writes, the response body in parts the page reads.
//
// A request body announced by its length is sent while it comes: its first
// chunk starts the transfer, curl reads the chunks as it sends them, and a
// chunk is answered only once fewer than kHttpRequestBuffer bytes wait to
// be sent, so the host holds a bounded part of the body. A server that
// answers (or a transfer that ends) before the whole body came takes no more
// of it: the chunks are then answered "", as for a complete body, and
// fetch_send gives that answer.
class Transfer final : public HttpSink,
                       public BodySink,
                       public RequestBody,
                       public std::enable_shared_from_this<Transfer> {
 public:
  using Release = std::function<void(std::uint64_t request_rid, std::uint64_t body_rid)>;
  using Start = std::function<void(std::shared_ptr<Transfer>)>;

  // `body_to_come` bytes of the body follow through `write`; `start` runs
  // the transfer once the first of them has come.
  Transfer(HttpRequest request, std::uint64_t body_to_come, std::uint64_t request_rid, Release release,
           BodyExchange& bodies, Start start)
      : request_(std::move(request)),
        body_to_come_(body_to_come),
        request_rid_(request_rid),
        release_(std::move(release)),
        bodies_(bodies),
        start_(std::move(start)) {
    if (body_to_come_ > 0) request_.streamed = this, request_.streamed_length = body_to_come_;
  }

  ~Transfer() override {
    if (write_done_) write_done_({false, kCancelled});
  }

  bool streamed() const { return request_.streamed != nullptr; }

  const HttpRequest& request() const { return request_; }

  // The address of the request body's first chunk.
  std::string offer_request_body() {
    std::lock_guard lock(mutex_);
    return next_chunk_locked().text;
  }

  // Answers `send` with the head (the body handle and address) once it is
  // known. False when the transfer was cancelled or sent already.
  bool await_head(Responder send, std::uint64_t body_rid) {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
      send.resolve(failed_send(kCancelledFailure));
      return false;
    }
    if (sent_) {
      send.reject("the request was sent already");
      return false;
    }
    if (body_to_come_ > 0 && !answered_early_locked()) {
      send.reject("the request body is incomplete: " + std::to_string(body_to_come_) + " bytes are missing");
      return false;
    }
    sent_ = true;
    body_rid_ = body_rid;
    if (head_) {
      send.resolve(head_json_locked());
    } else if (ended_) {
      // A streamed transfer that failed before its head kept its handle for this answer.
      send.resolve(failed_send(failure_.value_or(kCancelledFailure)));
      release_locked();
      return false;
    } else {
      send_ = std::move(send);
    }
    return true;
  }

  // Ends the transfer; answers the failure that had ended it already, if one did.
  std::optional<TransferFailure> cancel() {
    std::function<void()> wake, held, next;
    std::function<void(BodyWrite)> written;
    std::optional<TransferFailure> error;
    {
      std::lock_guard lock(mutex_);
      if (ended_) error = failure_;
      cancelled_ = true;
      if (send_) send_->resolve(failed_send(kCancelledFailure)), send_.reset();
      wake = std::exchange(wake_, nullptr);
      held = std::exchange(held_wake_, nullptr);
      next = std::exchange(next_wake_, nullptr);
      written = std::exchange(write_done_, nullptr);
      room_.notify_all();
      upload_room_.notify_all();
      release_locked();
    }
    if (wake) wake();
    if (held) held();
    if (next) next();
    if (written) written({false, kCancelled});
    return error;
  }

  // --- BodySink: the page's chunks, on the main loop ---
  void write(std::span<const std::uint8_t> chunk, std::function<void(BodyWrite)> done) override {
    std::shared_ptr<Transfer> start;
    BodyWrite answer;
    {
      std::lock_guard lock(mutex_);
      upload_token_.clear();
      if (cancelled_) {
        answer = {false, kCancelled};
      } else if (answered_early_locked()) {
        answer = {true, ""};  // the server has answered: the rest of the body goes nowhere
      } else if (sent_) {
        answer = {false, "the request was sent already"};
      } else if (chunk.size() > body_to_come_) {
        answer = {false, "the body is longer than its announced length"};
      } else {
        if (!chunk.empty()) upload_.emplace_back(chunk.begin(), chunk.end());
        upload_queued_ += chunk.size();
        body_to_come_ -= chunk.size();
        upload_room_.notify_all();
        if (!started_) started_ = true, start = shared_from_this();
        if (upload_queued_ >= kHttpRequestBuffer) {
          write_done_ = std::exchange(done, nullptr);
        } else {
          answer = next_chunk_locked();
        }
      }
    }
    if (start) start_(std::move(start));
    if (done) done(std::move(answer));
  }

  // --- RequestBody: the queued chunks, on the transfer's thread ---
  std::size_t read(std::uint8_t* out, std::size_t size) override {
    std::function<void(BodyWrite)> written;
    BodyWrite answer;
    std::size_t n = 0;
    {
      std::unique_lock lock(mutex_);
      upload_room_.wait(lock, [this] { return cancelled_ || upload_queued_ > 0; });
      if (cancelled_) return 0;
      while (n < size && !upload_.empty()) {
        auto& front = upload_.front();
        const std::size_t take = std::min(size - n, front.size() - upload_offset_);
        std::memcpy(out + n, front.data() + upload_offset_, take);
        n += take;
        upload_offset_ += take;
        if (upload_offset_ == front.size()) upload_.pop_front(), upload_offset_ = 0;
      }
      upload_queued_ -= n;
      if (write_done_ && upload_queued_ < kHttpRequestBuffer) {
        written = std::exchange(write_done_, nullptr);
        answer = next_chunk_locked();
      }
    }
    if (written) written(std::move(answer));
    return n;
  }

  // --- The response body's parts, on the main loop ---

  // Part `index` was taken: the part before it may end, and the part after
  // it is offered; its address, or "" once nothing more can be read.
  std::string take_part(std::size_t index) {
    std::function<void()> held;
    std::string next;
    {
      std::lock_guard lock(mutex_);
      parts_taken_ = index + 1;
      held = std::exchange(held_wake_, nullptr);
      if (!cancelled_ && !released_) next = offer_part_locked();
    }
    if (held) held();
    return next;
  }

  // The page went away from part `index` before its end: the transfer ends,
  // unless the page has moved on to the next part already.
  void abandon_part(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      if (parts_taken_ > index + 1) return;
    }
    cancel();
  }

  // A whole part `index`: its end once the next part is taken or the body
  // has ended, else a wait.
  BodyRead hold_part(std::size_t index, std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return {BodyRead::Kind::kError, 0, kCancelled};
    if (parts_taken_ > index + 1 || ended_) return {BodyRead::Kind::kEnd, 0, {}};
    held_wake_ = std::move(wake);
    return {BodyRead::Kind::kWait, 0, {}};
  }

  // Part `index` has had all its bytes: the part after it reads on.
  void part_read(std::size_t index) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      part_reading_ = index + 1;
      next = std::exchange(next_wake_, nullptr);
    }
    if (next) next();
  }

  BodyRead pull(std::size_t index, std::uint8_t* out, std::size_t size, std::function<void()> wake) {
    std::function<void()> next;
    BodyRead read;
    {
      std::lock_guard lock(mutex_);
      read = pull_locked(index, out, size, std::move(wake));
      // A part asked for ahead finds the body's end now.
      if (ended_ && buffered_ == 0) next = std::exchange(next_wake_, nullptr);
    }
    if (next) next();
    return read;
  }

  // --- HttpSink, on the transfer's thread ---
  void on_head(HttpResponseHead head) override {
    std::function<void(BodyWrite)> written;
    {
      std::lock_guard lock(mutex_);
      head_sent_ = true;
      head_ = std::move(head);
      written = drop_upload_locked();
      if (send_) send_->resolve(head_json_locked()), send_.reset();
    }
    if (written) written({true, ""});
  }

  bool on_data(const std::uint8_t* data, std::size_t size) override {
    std::function<void()> wake;
    std::unique_lock lock(mutex_);
    if (cancelled_) return false;
    chunks_.emplace_back(data, data + size);
    buffered_ += size;
    wake = std::exchange(wake_, nullptr);
    if (wake) {
      lock.unlock();
      wake();
      lock.lock();
    }
    // Once the buffer is full the transfer waits until the page has read
    // half of it.
    if (buffered_ >= kHttpBodyBuffer)
      room_.wait(lock, [this] { return cancelled_ || buffered_ < kHttpBodyBuffer / 2; });
    return !cancelled_;
  }

  void on_end(std::optional<TransferFailure> failure) override {
    std::function<void()> wake, held, next;
    std::function<void(BodyWrite)> written;
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      failure_ = std::move(failure);
      // A failed body is not read on: what it had buffered goes at once.
      if (failure_) chunks_.clear(), buffered_ = 0, front_offset_ = 0;
      if (send_) send_->resolve(failed_send(failure_.value_or(kCancelledFailure))), send_.reset();
      // Nobody will read a body that never came; a streamed request's
      // failure waits for its fetch_send.
      if (!head_sent_ && (sent_ || !streamed())) release_locked();
      written = drop_upload_locked();
      wake = std::exchange(wake_, nullptr);
      held = std::exchange(held_wake_, nullptr);
      next = std::exchange(next_wake_, nullptr);
    }
    if (wake) wake();
    if (held) held();
    if (next) next();
    if (written) written({true, ""});
  }

  bool cancelled() const override {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  BodyRead pull_locked(std::size_t index, std::uint8_t* out, std::size_t size, std::function<void()> wake) {
    if (cancelled_) return {BodyRead::Kind::kError, 0, kCancelled};
    // A part asked for ahead waits for the one before it, unless the body
    // ended within that one.
    if (index != part_reading_ && !(ended_ && buffered_ == 0)) {
      next_wake_ = std::move(wake);
      return {BodyRead::Kind::kWait, 0, {}};
    }
    if (buffered_ > 0) {
      std::size_t n = 0;
      while (n < size && !chunks_.empty()) {
        auto& front = chunks_.front();
        const std::size_t take = std::min(size - n, front.size() - front_offset_);
        std::memcpy(out + n, front.data() + front_offset_, take);
        n += take;
        front_offset_ += take;
        if (front_offset_ == front.size()) chunks_.pop_front(), front_offset_ = 0;
      }
      buffered_ -= n;
      if (buffered_ < kHttpBodyBuffer / 2) room_.notify_all();
      return {BodyRead::Kind::kBytes, n, {}};
    }
    if (ended_ && failure_) return {BodyRead::Kind::kError, 0, failure_->message};
    if (ended_) {
      *delivered_ = true;
      release_locked();
      return {BodyRead::Kind::kEnd, 0, {}};
    }
    wake_ = std::move(wake);
    return {BodyRead::Kind::kWait, 0, {}};
  }

  // The server answered or the transfer ended before the whole request
  // body came.
  bool answered_early_locked() const { return streamed() && (head_sent_ || ended_); }

  // What of the request body waits is dropped; the chunk held back is
  // answered (by the caller, outside the lock).
  std::function<void(BodyWrite)> drop_upload_locked() {
    upload_.clear(), upload_queued_ = 0, upload_offset_ = 0;
    return std::exchange(write_done_, nullptr);
  }

  // The answer to a chunk: the next chunk's address, or "" once all came.
  BodyWrite next_chunk_locked() {
    if (body_to_come_ == 0) return {true, ""};
    upload_token_ = bodies_.offer(std::weak_ptr<BodySink>(shared_from_this()));
    return {true, body_address(upload_token_)};
  }

  nlohmann::json head_json_locked() {
    nlohmann::json headers = nlohmann::json::array();
    for (auto& [name, value] : head_->headers) headers.push_back({name, value});
    return {{"status", head_->status},  {"statusText", head_->status_text},
            {"url", head_->url},        {"headers", std::move(headers)},
            {"rid", body_rid_},         {"body", offer_part_locked()},
            {"partSize", kHttpBodyPart}};
  }

  // Drops the handles and the addresses not yet used, so that nothing finds
  // the transfer any more. Callers hold a reference to the transfer, so
  // dropping the handles never destroys it under the lock.
  void release_locked() {
    if (!token_.empty()) bodies_.withdraw(token_), token_.clear();
    if (!upload_token_.empty()) bodies_.withdraw(upload_token_), upload_token_.clear();
    released_ = true;
    release_(request_rid_, body_rid_);
  }

  std::string offer_part_locked() {
    offered_part_ = std::make_shared<ResponsePart>(weak_from_this(), delivered_, parts_offered_++);
    token_ = bodies_.offer(std::weak_ptr<BodySource>(offered_part_));
    return body_address(token_);
  }

  HttpRequest request_;  // fixed once sent, or once made for a streamed body
  std::uint64_t body_to_come_;
  const std::uint64_t request_rid_;
  const Release release_;
  BodyExchange& bodies_;
  const Start start_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable upload_room_;  // a read of the request body waiting for a chunk
  std::deque<std::vector<std::uint8_t>> upload_;
  std::size_t upload_offset_ = 0;  // bytes of the first chunk already sent
  std::size_t upload_queued_ = 0;
  std::function<void(BodyWrite)> write_done_;  // the chunk held back until there is room
  std::string upload_token_;                   // the next chunk's address, still to be used
  std::optional<HttpResponseHead> head_;
  bool started_ = false;
  std::optional<Responder> send_;
  std::function<void()> wake_;       // a pull that found nothing
  std::function<void()> held_wake_;  // a whole part waiting for the next one to be taken
  std::function<void()> next_wake_;  // the part asked for ahead (one at most), waiting for the one before it
  std::uint64_t body_rid_ = 0;
  std::string token_;                           // the response part's address that is still to be used
  std::shared_ptr<ResponsePart> offered_part_;  // the part behind token_ (or the last one taken)
  const std::shared_ptr<std::atomic<bool>> delivered_ = std::make_shared<std::atomic<bool>>(false);
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t front_offset_ = 0;  // bytes of the first chunk already read
  std::size_t buffered_ = 0;
  std::size_t parts_offered_ = 0;
  std::size_t parts_taken_ = 0;
  std::size_t part_reading_ = 0;  // the part whose bytes come now
  bool sent_ = false;
  bool head_sent_ = false;
  bool ended_ = false;
  bool cancelled_ = false;
  bool released_ = false;
  std::optional<TransferFailure> failure_;
};

std::string ResponsePart::next_part() {
  auto transfer = transfer_.lock();
  return transfer ? transfer->take_part(index_) : "";
}

BodyRead ResponsePart::pull(std::uint8_t* out, std::size_t size, std::function<void()> wake) {
  auto transfer = transfer_.lock();
  if (left_ == 0)
    return transfer ? transfer->hold_part(index_, std::move(wake)) : BodyRead{BodyRead::Kind::kEnd, 0, {}};
  if (!transfer)
    return *delivered_ ? BodyRead{BodyRead::Kind::kEnd, 0, {}} : BodyRead{BodyRead::Kind::kError, 0, kCancelled};
  BodyRead read = transfer->pull(index_, out, std::min(size, left_), std::move(wake));
  if (read.kind == BodyRead::Kind::kBytes && (left_ -= read.size) == 0) transfer->part_read(index_);
  return read;
}

void ResponsePart::abandon() {
  if (auto transfer = transfer_.lock()) transfer->abandon_part(index_);
}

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

}  // namespace

std::string http_user_agent() { return "quillock-http/" QUILLOCK_VERSION; }

ServiceRegistration http_service(std::shared_ptr<HttpTransport> transport, BodyExchange& bodies) {
  auto state = std::make_shared<HttpState>();
  state->transport = std::move(transport);
  std::weak_ptr<HttpState> weak = state;
  ServiceRegistration service{"http", std::nullopt, {}};

  service.add("fetch", CommandThread::main_loop,
              {"url not allowed on the configured scope: <url>", "header not allowed: <name>"}) =
      [state, weak, &bodies](Invocation inv, const ResolvedScope& scope, Responder r) {
        std::uint64_t body_to_come = 0;
        auto request = read_request(inv.args, scope, body_to_come);
        if (auto* error = std::get_if<std::string>(&request)) return r.reject(*error);
        const std::uint64_t rid = state->handles.new_rid();
        auto release = [weak](std::uint64_t request_rid, std::uint64_t body_rid) {
          if (auto s = weak.lock()) s->handles.release(request_rid, body_rid);
        };
        // A streamed body's transfer runs from its first chunk on.
        auto start = [transport = state->transport](std::shared_ptr<Transfer> transfer) {
          spawn_blocking([transfer, transport] { transport->perform(transfer->request(), *transfer); });
        };
        auto transfer = std::make_shared<Transfer>(std::get<HttpRequest>(std::move(request)), body_to_come, rid,
                                                   release, bodies, start);
        state->handles.put(rid, transfer);
        if (body_to_come == 0) return r.resolve(rid);
        r.resolve({{"rid", rid}, {"body", transfer->offer_request_body()}});
      };

  service.add("fetch_send", CommandThread::blocking_pool,
              {"unknown request handle", "the request was sent already",
               "the request body is incomplete: <n> bytes are missing"}) = [state](Invocation inv, const ResolvedScope&,
                                                                                   Responder r) {
    auto transfer = state->handles.find(rid_of(inv));
    if (!transfer) return r.reject("unknown request handle");
    const std::uint64_t body_rid = state->handles.new_rid();
    if (!transfer->await_head(r, body_rid)) return;
    state->handles.put(body_rid, transfer);
    // A transfer may wait for the page's reads as long as it likes, so it
    // runs on the blocking pool and never starves the workers.
    if (!transfer->streamed())
      spawn_blocking([transfer, transport = state->transport] { transport->perform(transfer->request(), *transfer); });
  };

  // Both cancels answer also for a handle that is already gone: the page
  // may cancel after the transfer has ended. A body whose read failed is
  // released this way too, and its answer is the failure that ended the
  // transfer, its kind and text (null when none did).
  service.add("fetch_cancel", CommandThread::main_loop, {}) = [state](Invocation inv, const ResolvedScope&,
                                                                      Responder r) {
    if (auto transfer = state->handles.find(rid_of(inv))) transfer->cancel();
    r.resolve(nullptr);
  };

  service.add("fetch_cancel_body", CommandThread::main_loop, {}) = [state](Invocation inv, const ResolvedScope&,
                                                                           Responder r) {
    std::optional<TransferFailure> failure;
    if (auto transfer = state->handles.find(rid_of(inv))) failure = transfer->cancel();
    r.resolve(failure ? failure_json(*failure) : nlohmann::json(nullptr));
  };
  return service;
}

ServiceRegistration http_service() {
  return http_service(make_curl_transport(compiled_root_bundle(), http_user_agent()));
}

}  // namespace quillock::services
