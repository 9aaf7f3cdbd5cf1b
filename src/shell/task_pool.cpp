#include "shell/task_pool.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quillock {

namespace {

// A pool whose threads start as jobs arrive, up to `limit`, and stay for
// later jobs. Threads are detached: the process ends with the window.
class Pool {
 public:
  explicit Pool(unsigned limit) : limit_(limit == 0 ? 1 : limit) {}

  void spawn(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ == 0 && threads_ < limit_) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    } else {
      ready_.notify_one();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      ready_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const unsigned limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
};

unsigned worker_count() {
  if (const char* env = std::getenv("QUILLOCK_WORKER_THREADS")) {
    int n = std::atoi(env);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

void spawn_worker(std::function<void()> job) {
  static Pool* pool = new Pool(worker_count());
  pool->spawn(std::move(job));
}

void spawn_blocking(std::function<void()> job) {
  static Pool* pool = new Pool(512);
  pool->spawn(std::move(job));
}

}  // namespace quillock
