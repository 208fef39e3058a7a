#pragma once

#include <cstddef>
#include <functional>

namespace sorn {

// Number of workers of the process-wide pool; creates the pool on first use. The workers are
// threads of the pool's own (SORN_NUM_THREADS of them, else one per online processor), besides
// the threads that call it. A forked child makes a new pool on first use.
std::size_t worker_pool_size();

// Runs `job` on a worker of the process-wide pool (creating it on first use) while the calling
// thread sleeps until it is done; called from a worker, runs it right there. oneTBB algorithms
// called from `job` (parallel_for, parallel_invoke) spread over the pool's workers.
void run_on_worker_pool(const std::function<void()>& job);

// Calls `leaf(begin, end)` over consecutive runs of [0, count) that together cover it, on the
// pool's workers, and waits. A count of one runs on the calling thread. Creates the pool on
// first use, even when `count` is 0.
void parallel_for_each_run(std::size_t count,
                           const std::function<void(std::size_t begin, std::size_t end)>& leaf);

}  // namespace sorn
