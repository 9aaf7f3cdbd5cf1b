// The async runtime: a worker pool for short jobs (HTTP transfers, the async
// commands) and an on-demand pool for jobs that block (prompts, keyring
// calls). Both are created on first use. Jobs must not touch GTK or WebKit;
// they answer through a Responder, which posts back to the main loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quillock {

// A pool whose threads start as jobs arrive, up to `limit`, and stay for
// later jobs. Threads are detached: the process ends with the window, so a
// pool is never destroyed while it has threads.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned limit) : limit_(limit == 0 ? 1 : limit) {}
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // A job starts at once when a thread is idle or one may still be started;
  // otherwise it waits for the first thread that comes free.
  void spawn(std::function<void()> job);

  // Threads waiting for a job that no job has been handed to yet.
  unsigned idle_threads();

 private:
  void work();

  const unsigned limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
  unsigned wakeups_ = 0;  // idle threads handed a job that have not woken yet
};

// Runs `job` on one of the worker threads (as many as the machine has
// logical processors, or QUILLOCK_WORKER_THREADS when that is a positive number).
void spawn_worker(std::function<void()> job);

// Runs `job` on a thread of the blocking pool: threads start on demand, at
// most 512 at once; later jobs wait for a free one. No time limit.
void spawn_blocking(std::function<void()> job);

}  // namespace quillock
