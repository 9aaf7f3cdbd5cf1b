// The async runtime: a worker pool for short jobs (HTTP transfers, the async
// commands) and an on-demand pool for jobs that block (prompts, keyring
// calls). Both are created on first use. Jobs must not touch GTK or WebKit;
// they answer through a Responder, which posts back to the main loop.
#pragma once

#include <functional>

namespace quillock {

// Runs `job` on one of the worker threads (as many as the machine has
// logical processors, or QUILLOCK_WORKER_THREADS when that is a positive number).
void spawn_worker(std::function<void()> job);

// Runs `job` on a thread of the blocking pool: threads start on demand, at
// most 512 at once; later jobs wait for a free one. No time limit.
void spawn_blocking(std::function<void()> job);

}  // namespace quillock
