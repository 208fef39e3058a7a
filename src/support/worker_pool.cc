#include "support/worker_pool.h"

#include <pthread.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "support/fatal.h"
#include "support/thread_sanitizer.h"
#include "support/worker_pool_settings.h"
#include "support/worker_thread.h"

namespace sorn {

namespace {

constexpr const char* kThreadCountVariable = "SORN_NUM_THREADS";
constexpr const char* kStackSizeVariable = "SORN_WORKER_STACK_SIZE";
constexpr std::size_t kDefaultStackSize = std::size_t{4} << 20;

// A job handed to the pool; its caller sleeps until a worker has run it.
struct PoolJob {
  const std::function<void()>* body;
  bool done = false;
};

// Threads of our own that all sit in one oneTBB arena, whose slots are all reserved for them,
// so oneTBB starts no threads of its own. A worker runs one job at a time from the queue; an
// idle worker waits inside the arena, where it takes part in the nested oneTBB work (a
// parallel_for in a job) of the busy ones. Each idle worker leaves a handle to a task it never
// runs: dropping the handle ends its wait.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t size) : arena_(static_cast<int>(size), size) {
    arena_.initialize();
  }

  void start(std::size_t size, std::size_t stack_size);
  std::size_t size() const { return size_; }
  void run(const std::function<void()>& body);

 private:
  static void* worker_main(void* pool);
  void serve_next();
  void finish(PoolJob& job);

  tbb::task_arena arena_;
  std::size_t size_ = 0;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<PoolJob*> jobs_;
  std::vector<tbb::task_handle> idle_workers_;
};

thread_local bool on_pool_worker = false;

// Starts up to `size` workers; when the system refuses a thread, the pool keeps those started.
void WorkerPool::start(std::size_t size, std::size_t stack_size) {
  while (size_ < size && start_worker_thread(stack_size, worker_main, this)) ++size_;
  SORN_CHECK(size_ > 0, "could not start any worker thread");
}

void* WorkerPool::worker_main(void* pool) {
  on_pool_worker = true;
  auto& self = *static_cast<WorkerPool*>(pool);
  self.arena_.execute([&self] {
    for (;;) self.serve_next();
  });
  return nullptr;
}

void WorkerPool::serve_next() {
  tbb::task_group idle;
  PoolJob* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (jobs_.empty()) {
      idle_workers_.push_back(idle.defer([] {}));
    } else {
      job = jobs_.front();
      jobs_.pop_front();
    }
  }
  if (job == nullptr) {
    idle.wait();
    return;
  }
  (*job->body)();
  finish(*job);
}

void WorkerPool::finish(PoolJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.done = true;
  }
  finished_.notify_all();
}

// Queues `body` for a worker and sleeps until it has run; the caller takes no part in it.
void WorkerPool::run(const std::function<void()>& body) {
  PoolJob job{&body};
  tbb::task_handle idle_worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(&job);
    if (!idle_workers_.empty()) {
      idle_worker = std::move(idle_workers_.back());
      idle_workers_.pop_back();
    }
  }
  idle_worker = tbb::task_handle();  // wakes that worker
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&job] { return job.done; });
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
      std::getenv(kStackSizeVariable), minimum_thread_stack_size(), kDefaultStackSize);
  auto* made = new WorkerPool(size);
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

}  // namespace

std::size_t worker_pool_size() { return the_pool().size(); }

void run_on_worker_pool(const std::function<void()>& job) {
  WorkerPool& workers = the_pool();
  if (on_pool_worker) {
    job();  // already on the pool: a blocked worker could leave the pool without workers
    return;
  }
  workers.run(job);
}

void parallel_for_each_run(std::size_t count,
                           const std::function<void(std::size_t begin, std::size_t end)>& leaf) {
  the_pool();
  if (count == 0) return;
  if (count == 1) {
    leaf(0, 1);
    return;
  }
  auto run_leaf =
      tsan_task([&](const tbb::blocked_range<std::size_t>& run) { leaf(run.begin(), run.end()); });
  run_on_worker_pool([&] {
    tsan_before_spawn();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), run_leaf);
    tsan_after_wait();
  });
}

}  // namespace sorn
