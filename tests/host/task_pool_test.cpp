#include "shell/task_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace quillock {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds; the bound only keeps a broken pool from hanging the run.
template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(ThreadPool, TwoJobsBehindOneIdleThreadBothStartAtOnce) {
  for (int trial = 0; trial < 20; ++trial) {
    // Leaked like the process's own pools: their threads never end.
    auto* pool = new ThreadPool(512);
    std::promise<void> first_done;
    pool->spawn([&] { first_done.set_value(); });
    first_done.get_future().wait();
    ASSERT_TRUE(eventually([&] { return pool->idle_threads() == 1; }));

    // A job that blocks like a prompt, and a quick one right behind it.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto quick = std::make_shared<std::promise<void>>();
    pool->spawn([released] { released.wait(); });
    pool->spawn([quick] { quick->set_value(); });

    const bool quick_ran = quick->get_future().wait_for(10s) == std::future_status::ready;
    release->set_value();
    ASSERT_TRUE(quick_ran) << "trial " << trial << ": the quick job waited behind the blocking one";
  }
}

TEST(ThreadPool, JobsBeyondTheLimitWaitForAFreeThread) {
  auto* pool = new ThreadPool(1);
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto second = std::make_shared<std::promise<void>>();
  auto second_done = second->get_future();
  pool->spawn([released] { released.wait(); });
  pool->spawn([second] { second->set_value(); });
  EXPECT_EQ(second_done.wait_for(100ms), std::future_status::timeout);
  release->set_value();
  EXPECT_EQ(second_done.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace quillock
