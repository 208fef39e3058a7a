#pragma once

#include <cstddef>
#include <functional>

namespace sorn {

// Number of workers of the process-wide pool; creates the pool on first use. The workers are
// threads of the pool's own (SORN_NUM_THREADS of them, else one per online processor), besides
// the threads that call it. A forked child makes a new pool on first use. When no worker thread
// can be started, the pool runs every batch on its calling thread and counts as one worker.
std::size_t worker_pool_size();

// Runs `body` once on each of up to `workers` of the pool's workers at the same time (creating
// the pool on first use), while the calling thread sleeps until every one has returned; called
// from a worker, runs it once right there. A worker may join after the others have returned, so
// `body` must return only once no work is left that a late joiner could take.
void run_on_workers(std::size_t workers, const std::function<void()>& body);

// Starts `body` once on each of up to `workers` of the pool's workers, as they become free, and
// returns at once; called from a worker, or with a pool without workers, runs it once right there
// before returning. Nothing waits for it: the body is kept until the last of its workers has
// returned from it, and what it uses must be its own. As with run_on_workers, `body` must return
// only once no work is left that a late joiner could take.
void start_on_workers(std::size_t workers, std::function<void()> body);

// Calls `item(0)`, `item(1)`, ... up to `item(count - 1)` on the pool's workers and waits, each
// worker taking the next index as soon as it is free; a worker whose item returns false takes no
// further index.
void take_in_order_on_pool(std::size_t count, const std::function<bool(std::size_t)>& item);

}  // namespace sorn
