#include "support/worker_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "support/worker_pool_settings.h"
#include "support/worker_thread.h"

namespace sorn {

namespace {

constexpr const char* kThreadCountVariable = "SORN_NUM_THREADS";
constexpr const char* kStackSizeVariable = "SORN_WORKER_STACK_SIZE";
constexpr std::size_t kDefaultStackSize = std::size_t{4} << 20;

// A body handed to the pool, and the workers that take part in it. It is shared by the queue,
// the workers inside the body and the caller that waits for it, if any, so that a body that no
// caller waits for lives until the last worker is done with it.
struct PoolJob {
  PoolJob(std::function<void()> body, std::size_t seats) : body(std::move(body)), seats(seats) {}
  const std::function<void()> body;
  std::size_t seats;        // workers that may still join
  std::size_t running = 0;  // workers inside the body
  bool finished() const { return seats == 0 && running == 0; }
};

// Threads of the pool's own, waiting on one queue of jobs. Every lock and wait here is the
// pool's own, so a forked child, which drops the pool with the threads that did not survive the
// fork, depends on no state of another library.
class WorkerPool {
 public:
  void start(std::size_t size, std::size_t stack_size);
  std::size_t size() const { return size_; }  // 0 when no worker could be started
  // Queues `body` for up to `workers` workers and returns its job at once.
  std::shared_ptr<PoolJob> queue(std::size_t workers, std::function<void()> body);
  // Sleeps until every worker that joined `job` has returned from it.
  void wait(const PoolJob& job);

 private:
  static void* worker_main(void* pool);
  void serve();
  std::shared_ptr<PoolJob> join_next_job();
  void leave(PoolJob& job);
  void close_seats(PoolJob& job);

  std::size_t size_ = 0;
  std::mutex mutex_;
  std::condition_variable job_waiting_;
  std::condition_variable job_finished_;
  std::deque<std::shared_ptr<PoolJob>> jobs_;
};

thread_local bool on_pool_worker = false;

void WorkerPool::start(std::size_t size, std::size_t stack_size) {
  while (size_ < size && start_worker_thread(stack_size, worker_main, this)) ++size_;
  // A setting must not end the process: a stack the system cannot map falls back on the
  // default, and with no worker at all every batch runs on its calling thread.
  if (size_ == 0 && stack_size != kDefaultStackSize) start(size, kDefaultStackSize);
}

void* WorkerPool::worker_main(void* pool) {
  on_pool_worker = true;
  static_cast<WorkerPool*>(pool)->serve();
  return nullptr;
}

void WorkerPool::serve() {
  for (;;) {
    std::shared_ptr<PoolJob> job = join_next_job();
    job->body();
    leave(*job);
  }  // a job that nobody else holds goes with its body here, without the pool's lock
}

std::shared_ptr<PoolJob> WorkerPool::join_next_job() {
  std::unique_lock<std::mutex> lock(mutex_);
  job_waiting_.wait(lock, [this] { return !jobs_.empty(); });
  std::shared_ptr<PoolJob> job = jobs_.front();
  if (--job->seats == 0) jobs_.pop_front();
  ++job->running;
  return job;
}

void WorkerPool::leave(PoolJob& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  close_seats(job);  // the body returns only once no work is left for a late joiner
  if (--job.running == 0) job_finished_.notify_all();
}

void WorkerPool::close_seats(PoolJob& job) {
  if (job.seats == 0) return;
  job.seats = 0;
  jobs_.erase(std::find_if(
      jobs_.begin(), jobs_.end(),
      [&job](const std::shared_ptr<PoolJob>& queued) { return queued.get() == &job; }));
}

std::shared_ptr<PoolJob> WorkerPool::queue(std::size_t workers, std::function<void()> body) {
  auto job = std::make_shared<PoolJob>(std::move(body), std::clamp<std::size_t>(workers, 1, size_));
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(job);
  if (job->seats == 1) {
    job_waiting_.notify_one();
  } else {
    job_waiting_.notify_all();
  }
  return job;
}

void WorkerPool::wait(const PoolJob& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  job_finished_.wait(lock, [&job] { return job.finished(); });
}

// The pool of this process. A forked child drops its parent's pool (whose threads did not
// survive the fork) without destroying it, and makes its own on first use.
std::mutex pool_mutex;
WorkerPool* pool = nullptr;

void forget_pool_after_fork() {
  new (&pool_mutex) std::mutex();
  pool = nullptr;
}

std::size_t online_processors() {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online < 1 ? 1 : std::min(static_cast<std::size_t>(online), kMaxPoolWorkers);
}

WorkerPool* make_pool() {
  std::size_t size = worker_count_setting(std::getenv(kThreadCountVariable), online_processors());
  std::size_t stack_size = worker_stack_size_setting(
      std::getenv(kStackSizeVariable), smallest_worker_stack_size(), kDefaultStackSize);
  auto* made = new WorkerPool;
  made->start(size, stack_size);
  return made;
}

WorkerPool& the_pool() {
  static const int registered = pthread_atfork(nullptr, nullptr, forget_pool_after_fork);
  (void)registered;
  std::lock_guard<std::mutex> lock(pool_mutex);
  if (pool == nullptr) pool = make_pool();
  return *pool;
}

// Whether a body handed to `pool` runs right on the calling thread: already on the pool, a
// blocked worker could leave the pool without workers; a pool without workers has none to run it.
bool runs_on_caller(const WorkerPool& pool) { return on_pool_worker || pool.size() == 0; }

}  // namespace

std::size_t worker_pool_size() { return std::max<std::size_t>(the_pool().size(), 1); }

void run_on_workers(std::size_t workers, const std::function<void()>& body) {
  WorkerPool& pool = the_pool();
  if (runs_on_caller(pool)) {
    body();
    return;
  }
  pool.wait(*pool.queue(workers, [&body] { body(); }));
}

void start_on_workers(std::size_t workers, std::function<void()> body) {
  WorkerPool& pool = the_pool();
  if (runs_on_caller(pool)) {
    body();
    return;
  }
  pool.queue(workers, std::move(body));
}

void take_in_order_on_pool(std::size_t count, const std::function<bool(std::size_t)>& item) {
  std::atomic<std::size_t> next{0};
  run_on_workers(count, [&] {
    for (std::size_t taken; (taken = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      if (!item(taken)) return;
    }
  });
}

}  // namespace sorn
