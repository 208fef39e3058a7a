// The items are handed out one at a time, in index order, so that they are done about in the
// order the caller follows. The caller sleeps on a condition variable; a worker wakes it only
// when the item it finishes is the one awaited: the item's flag and the awaited index are both
// written and read in sequentially consistent order, so that at least one of the two sides sees
// the other's write.
#include "support/ordered_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "support/worker_pool.h"

namespace sorn {

struct OrderedBatch::State {
  State(std::size_t count, std::function<void(std::size_t)> work)
      : count(count), work(std::move(work)), done(new std::atomic<bool>[count]) {
    for (std::size_t i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
  }

  // The body of every worker of the batch.
  void work_items() {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      work(i);
      finish(i);
    }
  }

  void finish(std::size_t i) {
    done[i].store(true, std::memory_order_seq_cst);
    if (awaited.load(std::memory_order_seq_cst) != i) return;
    { std::lock_guard<std::mutex> lock(mutex); }  // the caller is then asleep, or sees the flag
    progressed.notify_all();
  }

  // Hands out no further item; returns how many were handed out.
  std::size_t close() { return std::min(next.exchange(count), count); }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  const std::size_t count;
  const std::function<void(std::size_t)> work;
  const std::unique_ptr<std::atomic<bool>[]> done;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> awaited{kNone};
  std::mutex mutex;
  std::condition_variable progressed;
};

OrderedBatch::OrderedBatch(std::size_t count, std::function<void(std::size_t)> work)
    : state_(std::make_shared<State>(count, std::move(work))) {
  const std::size_t workers = std::min(worker_pool_size(), count);
  if (count <= 1) {
    state_->work_items();
    return;
  }
  start_on_workers(workers, [state = state_] { state->work_items(); });
}

OrderedBatch::~OrderedBatch() { state_->close(); }

std::size_t OrderedBatch::size() const { return state_->count; }

bool OrderedBatch::done(std::size_t i) const {
  return state_->done[i].load(std::memory_order_acquire);
}

void OrderedBatch::wait_for(std::size_t i) const {
  if (done(i)) return;
  State& state = *state_;
  std::unique_lock<std::mutex> lock(state.mutex);
  state.awaited.store(i, std::memory_order_seq_cst);
  state.progressed.wait(lock, [&] { return state.done[i].load(std::memory_order_seq_cst); });
}

void OrderedBatch::stop() {
  const std::size_t handed_out = state_->close();
  for (std::size_t i = 0; i < handed_out; ++i) wait_for(i);
}

}  // namespace sorn
