#include "shell/task_pool.h"

#include <cstdlib>
#include <thread>

namespace quillock {

void ThreadPool::spawn(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // An idle thread counts as taken as soon as a job is handed to it, not
  // when it wakes: a second job right behind this one must not count the
  // same thread again and wait behind a job that may block for long.
  if (idle_ > 0) {
    --idle_;
    ++wakeups_;
    ready_.notify_one();
  } else if (threads_ < limit_) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  }
}

unsigned ThreadPool::idle_threads() {
  std::lock_guard lock(mutex_);
  return idle_;
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (jobs_.empty()) {
      ++idle_;
      ready_.wait(lock, [this] { return wakeups_ > 0; });
      --wakeups_;
      // A thread that came free first may have taken the job: wait again.
      if (jobs_.empty()) continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

namespace {

unsigned worker_count() {
  if (const char* env = std::getenv("QUILLOCK_WORKER_THREADS")) {
    int n = std::atoi(env);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

void spawn_worker(std::function<void()> job) {
  static ThreadPool* pool = new ThreadPool(worker_count());
  pool->spawn(std::move(job));
}

void spawn_blocking(std::function<void()> job) {
  static ThreadPool* pool = new ThreadPool(512);
  pool->spawn(std::move(job));
}

}  // namespace quillock
