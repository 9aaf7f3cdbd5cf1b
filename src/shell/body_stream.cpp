/*
 * Turns a BodySource into a GInputStream whose asynchronous reads finish when the source has
 * bytes, an end or an error. A read parks its GTask in the Pump and pulls at once; if the source
 * has nothing yet, the task stays parked until the source's wake-up posts another pull to the main
 * loop. Cancelling a parked read is posted the same way. The stream holds the Pump through a
 * shared_ptr and the posted jobs hold weak references, so a job that comes too late does nothing.
 */
#include "shell/body_stream.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace quillock {

namespace {

// The stream's side of the body, shared with the wake-ups the body posts
// from its transfer's thread, which may arrive after the stream is gone.
struct Pump {
  std::shared_ptr<BodySource> source;
  GTask* pending = nullptr;  // the read waiting for bytes
  guint8* buffer = nullptr;
  gsize count = 0;
  gulong cancel_handler = 0;
  std::atomic<bool> finished{false};  // the end or an error was read
};

void try_read(const std::shared_ptr<Pump>& pump);

// Always from a later turn of the main loop, never from inside a pull or a
// cancel that is under way.
void post_to_pump(std::weak_ptr<Pump> weak, bool cancelled) {
  struct Job {
    std::weak_ptr<Pump> pump;
    bool cancelled;
  };
  // Disconnecting a handler from inside the cancellable's own signal would deadlock, so a cancel
  // is only queued here and handled in the idle callback.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        auto pump = job->pump.lock();
        if (!pump || !pump->pending) return G_SOURCE_REMOVE;
        // A job may meet a later read than the one it was posted for: a wake-up then just pulls
        // again, and a cancel acts only if that read's own cancellable is cancelled.
        if (!job->cancelled) {
          try_read(pump);
        } else if (g_cancellable_is_cancelled(g_task_get_cancellable(pump->pending))) {
          GTask* task = std::exchange(pump->pending, nullptr);
          g_cancellable_disconnect(g_task_get_cancellable(task), std::exchange(pump->cancel_handler, 0));
          g_task_return_error_if_cancelled(task);
          g_object_unref(task);
        }
        return G_SOURCE_REMOVE;
      },
      new Job{std::move(weak), cancelled}, [](gpointer data) { delete static_cast<Job*>(data); });
}

void try_read(const std::shared_ptr<Pump>& pump) {
  // The source may keep the wake-up, and a strong reference in it would make the pump and its
  // source hold each other alive.
  std::weak_ptr<Pump> weak = pump;
  BodyRead read = pump->source->pull(pump->buffer, pump->count, [weak] { post_to_pump(weak, false); });
  // The task stays in pending with its buffer, for a posted pull to fill.
  if (read.kind == BodyRead::Kind::kWait) return;
  // Cleared before the task returns, so that a wake-up already queued finds no read to complete a
  // second time.
  GTask* task = std::exchange(pump->pending, nullptr);
  if (GCancellable* cancellable = g_task_get_cancellable(task))
    g_cancellable_disconnect(cancellable, std::exchange(pump->cancel_handler, 0));
  switch (read.kind) {
    case BodyRead::Kind::kBytes:
      g_task_return_int(task, static_cast<gssize>(read.size));
      break;
    case BodyRead::Kind::kEnd:
      // Later reads return 0 without a pull, and closing no longer abandons the source.
      pump->finished = true;
      g_task_return_int(task, 0);
      break;
    default:
      pump->finished = true;
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", read.error.c_str());
      break;
  }
  g_object_unref(task);
}

}  // namespace

}  // namespace quillock

struct QuillockBodyStream {
  GInputStream parent;
  // A plain pointer, because GObject allocates the instance as zeroed memory and runs no C++
  // constructors; init creates the pump and finalize deletes it.
  std::shared_ptr<quillock::Pump>* pump;
};

struct QuillockBodyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_FINAL_TYPE(QuillockBodyStream, quillock_body_stream, G_TYPE_INPUT_STREAM)

namespace {

quillock::Pump& pump_of(gpointer stream) { return **reinterpret_cast<QuillockBodyStream*>(stream)->pump; }

gssize body_stream_read(GInputStream*, void*, gsize, GCancellable*, GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "the body is read asynchronously");
  return -1;
}

void body_stream_read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                            GAsyncReadyCallback callback, gpointer user_data) {
  const auto& pump = *reinterpret_cast<QuillockBodyStream*>(stream)->pump;
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  if (g_task_return_error_if_cancelled(task)) return g_object_unref(task);
  if (count == 0 || pump->finished) {
    g_task_return_int(task, 0);
    return g_object_unref(task);
  }
  pump->pending = task;
  pump->buffer = static_cast<guint8*>(buffer);
  // A short read is allowed: a request for 8192 bytes gets at most 3840, and the reader asks again
  // for the rest.
  pump->count = std::min(count, quillock::kBodyStreamReadBytes);
  if (cancellable != nullptr)
    pump->cancel_handler =
        g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                quillock::post_to_pump(*static_cast<std::weak_ptr<quillock::Pump>*>(data), true);
                              }),
                              new std::weak_ptr<quillock::Pump>(pump),
                              [](gpointer data) { delete static_cast<std::weak_ptr<quillock::Pump>*>(data); });
  // Comes last, since the pull may complete the read at once and needs the task, buffer and
  // handler id in place.
  quillock::try_read(pump);
}

gssize body_stream_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

// May run on another thread (an asynchronous close runs it on one).
gboolean body_stream_close(GInputStream* stream, GCancellable*, GError**) {
  auto& pump = pump_of(stream);
  // The exchange lets one close at most abandon the source, and none after its end or an error was
  // read.
  if (!pump.finished.exchange(true)) pump.source->abandon();
  return TRUE;
}

void body_stream_finalize(GObject* object) {
  delete reinterpret_cast<QuillockBodyStream*>(object)->pump;
  G_OBJECT_CLASS(quillock_body_stream_parent_class)->finalize(object);
}

}  // namespace

static void quillock_body_stream_class_init(QuillockBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = body_stream_finalize;
  auto* stream = G_INPUT_STREAM_CLASS(klass);
  stream->read_fn = body_stream_read;
  stream->read_async = body_stream_read_async;
  stream->read_finish = body_stream_read_finish;
  stream->close_fn = body_stream_close;
}

static void quillock_body_stream_init(QuillockBodyStream* self) {
  self->pump = new std::shared_ptr<quillock::Pump>(std::make_shared<quillock::Pump>());
}

namespace quillock {

GInputStream* body_stream_new(std::shared_ptr<BodySource> source) {
  auto* stream = static_cast<QuillockBodyStream*>(g_object_new(quillock_body_stream_get_type(), nullptr));
  (*stream->pump)->source = std::move(source);
  return G_INPUT_STREAM(stream);
}

}  // namespace quillock
