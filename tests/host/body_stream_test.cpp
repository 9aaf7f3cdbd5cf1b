/*
 * Checks the GLib input stream that `body_stream_new` puts over a `BodySource`: the order of the
 * bytes, the size of a read, errors, cancelling, and when the body is given up. `FedSource` stands
 * at one end and is fed by the test, in one case from a second thread; `read_all` stands at the
 * other and reads on the main context. A pull that finds nothing leaves a wake-up with the source,
 * and the next `feed` or `end` calls it so that reading can go on.
 */
#include "shell/body_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quillock {
namespace {

// A body the test feeds, from any thread, the way a transfer does.
class FedSource final : public BodySource {
 public:
  // Bytes go out before an error or the end is reported, so whatever arrived ahead of a failure
  // still reaches the reader.
  BodyRead pull(std::uint8_t* out, std::size_t size, std::function<void()> wake) override {
    std::lock_guard lock(mutex_);
    if (!bytes_.empty()) {
      const std::size_t n = std::min(size, bytes_.size());
      std::memcpy(out, bytes_.data(), n);
      bytes_.erase(0, n);
      return {BodyRead::Kind::kBytes, n, {}};
    }
    if (error_) return {BodyRead::Kind::kError, 0, *error_};
    if (ended_) return {BodyRead::Kind::kEnd, 0, {}};
    // Kept under the same lock as the checks above, so a `feed` cannot slip in between them and
    // leave the reader waiting.
    wake_ = std::move(wake);
    return {BodyRead::Kind::kWait, 0, {}};
  }
  void abandon() override {
    std::lock_guard lock(mutex_);
    // A count, not a flag, so that a test can tell one call from two.
    ++abandoned_;
  }

  void feed(const std::string& bytes) {
    update([&] { bytes_ += bytes; });
  }
  void end(std::optional<std::string> error = std::nullopt) {
    // An error sets `ended_` as well, but `pull` looks at `error_` first, so the reader sees the
    // failure and not a normal end.
    update([&] { ended_ = true, error_ = std::move(error); });
  }
  int abandoned() {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  // Makes the change and takes the stored wake-up out in one locked step, so each wake-up is
  // called at most once.
  void update(const std::function<void()>& change) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      change();
      wake = std::exchange(wake_, nullptr);
    }
    // Called after the lock is released: a wake-up that led straight back into `pull` would
    // otherwise lock the same mutex twice on one thread.
    if (wake) wake();
  }

  std::mutex mutex_;
  std::string bytes_;
  bool ended_ = false;
  std::optional<std::string> error_;
  std::function<void()> wake_;
  int abandoned_ = 0;
};

// What a whole run of reads came to. `ended` is set only by a read of 0 bytes; after an error it
// stays false and the last three fields hold the error.
struct Outcome {
  std::string bytes;
  bool ended = false;
  std::size_t largest_read = 0;
  GQuark domain = 0;
  int code = 0;
  std::string message;
};

// Reads `stream` asynchronously on this thread's main loop, as the web view
// does, until the end or an error; `after_first` runs once the first read is
// under way (a cancel, for instance).
Outcome read_all(GInputStream* stream, GCancellable* cancellable = nullptr,
                 const std::function<void()>& after_first = {}) {
  struct Reading {
    GInputStream* stream;
    GCancellable* cancellable;
    char buffer[8192];
    Outcome outcome;
    bool done = false;
  } reading{stream, cancellable, {}, {}};
  // Static, so the lambda can name itself to start the next read without capturing anything, which
  // a plain C callback could not carry.
  static GAsyncReadyCallback on_read = [](GObject* source, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Reading*>(data);
    GError* error = nullptr;
    // More than 0 is a piece of the body, 0 is the end, and -1 comes with `error` set.
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n > 0) {
      r->outcome.largest_read = std::max(r->outcome.largest_read, static_cast<std::size_t>(n));
      r->outcome.bytes.append(r->buffer, static_cast<std::size_t>(n));
      // A GLib stream allows one pending operation at a time, so the next read starts only here,
      // once the one before has finished.
      g_input_stream_read_async(r->stream, r->buffer, sizeof r->buffer, G_PRIORITY_DEFAULT, r->cancellable, on_read, r);
      return;
    }
    if (n == 0) r->outcome.ended = true;
    if (error != nullptr) {
      r->outcome.domain = error->domain;
      r->outcome.code = error->code;
      r->outcome.message = error->message;
      g_error_free(error);
    }
    r->done = true;
  };
  g_input_stream_read_async(stream, reading.buffer, sizeof reading.buffer, G_PRIORITY_DEFAULT, cancellable, on_read,
                            &reading);
  // The context has not been turned since the read began, so `after_first` runs before the read's
  // callback can.
  if (after_first) after_first();
  // The bound only keeps a broken stream from hanging the run.
  const gint64 give_up = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!reading.done && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(reading.done) << "the read never finished";
  return reading.outcome;
}

TEST(BodyStream, ReadsWhatArrivesFromAnotherThreadToTheEnd) {
  auto source = std::make_shared<FedSource>();
  GInputStream* stream = body_stream_new(source);
  std::string expected;
  // 200 pieces of 1000 to 1199 bytes, 219,900 in all, each filled with its own number. A lost or
  // swapped piece changes the result, and the first piece shows that zero bytes pass too.
  for (int i = 0; i < 200; ++i) expected += std::string(1000 + i, static_cast<char>(i));
  std::thread feeder([&] {
    for (int i = 0; i < 200; ++i) source->feed(std::string(1000 + i, static_cast<char>(i)));
    source->end();
  });
  Outcome outcome = read_all(stream);
  feeder.join();
  EXPECT_TRUE(outcome.ended);
  // Compared inside `EXPECT_TRUE`, so a failure does not print both long binary strings.
  EXPECT_TRUE(outcome.bytes == expected);
  g_object_unref(stream);
  EXPECT_EQ(source->abandoned(), 0);  // read to its end, nothing to abandon
}

TEST(BodyStream, NoReadHandsOverMoreThanOneSmallMessage) {
  // The reader asks for 8 KiB while far more is there.
  auto source = std::make_shared<FedSource>();
  GInputStream* stream = body_stream_new(source);
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += static_cast<char>(i * 7);
  source->feed(expected);
  // The body is complete before the first read, so no read has to wait and the sizes depend on the
  // stream alone.
  source->end();
  Outcome outcome = read_all(stream);
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(outcome.bytes == expected);
  // Equality shows both sides: no read went over the limit, and at least one of the 20,000 bytes'
  // reads filled it.
  EXPECT_EQ(outcome.largest_read, kBodyStreamReadBytes);
  g_object_unref(stream);
}

TEST(BodyStream, AnErrorFailsTheReadWithItsText) {
  auto source = std::make_shared<FedSource>();
  GInputStream* stream = body_stream_new(source);
  source->feed("half");
  // The failure arrives while the first read is under way, yet the four bytes of "half" must come
  // out first and the error only on a later read.
  Outcome outcome = read_all(stream, nullptr, [&] { source->end("connection reset"); });
  EXPECT_EQ(outcome.bytes, "half");
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.domain, G_IO_ERROR);
  EXPECT_EQ(outcome.code, G_IO_ERROR_FAILED);
  EXPECT_EQ(outcome.message, "connection reset");
  g_object_unref(stream);
  // A body that failed by itself is over, so there is nothing left to give up.
  EXPECT_EQ(source->abandoned(), 0);
}

TEST(BodyStream, AReaderThatStopsEarlyAbandonsTheBody) {
  // A waiting read that is cancelled ends at once; closing the stream then
  // gives the body up.
  auto waiting = std::make_shared<FedSource>();
  GInputStream* stream = body_stream_new(waiting);
  GCancellable* cancellable = g_cancellable_new();
  Outcome outcome = read_all(stream, cancellable, [&] { g_cancellable_cancel(cancellable); });
  EXPECT_EQ(outcome.domain, G_IO_ERROR);
  EXPECT_EQ(outcome.code, G_IO_ERROR_CANCELLED);
  // Cancelling ends the read, not the stream. The body is given up only when the last reference
  // goes, which closes the stream.
  EXPECT_EQ(waiting->abandoned(), 0);
  g_object_unref(stream);
  EXPECT_EQ(waiting->abandoned(), 1);
  g_object_unref(cancellable);
  // The wake-up the waiting read left behind finds nothing to answer.
  waiting->feed("late");
  // Turns the context until nothing is pending, so whatever the late wake-up may have scheduled
  // runs within this test.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  // A stream closed unread gives the body up, once.
  auto unread = std::make_shared<FedSource>();
  stream = body_stream_new(unread);
  ASSERT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
  // Dropping the last reference closes a stream that is still open. This one is closed already, so
  // the count has to stay at one.
  g_object_unref(stream);
  EXPECT_EQ(unread->abandoned(), 1);
}

}  // namespace
}  // namespace quillock
