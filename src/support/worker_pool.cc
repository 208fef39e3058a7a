#include "support/worker_pool.h"

#include <pthread.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "support/thread_sanitizer.h"

namespace sorn {

namespace {

constexpr const char* kThreadCountVariable = "SORN_NUM_THREADS";
constexpr const char* kStackSizeVariable = "SORN_WORKER_STACK_SIZE";
constexpr unsigned long kMaxWorkers = 65535;

struct WorkerPool {
  std::unique_ptr<tbb::global_control> parallelism;
  std::unique_ptr<tbb::global_control> stack_size;
  std::unique_ptr<tbb::task_arena> arena;
  std::size_t size = 1;
};

// The pool of this process. A forked child drops its parent's pool (whose threads did not
// survive the fork) without destroying it, and makes its own on first use.
std::mutex pool_mutex;
WorkerPool* pool = nullptr;

void forget_pool_after_fork() {
  new (&pool_mutex) std::mutex();
  pool = nullptr;
}

// A positive whole number from the environment, or 0 when unset or malformed.
unsigned long environment_count(const char* name, unsigned long limit) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  errno = 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || value == 0 || value > limit) return 0;
  return value;
}

std::size_t configured_pool_size() {
  unsigned long requested = environment_count(kThreadCountVariable, kMaxWorkers);
  if (requested != 0) return requested;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) return 1;
  return static_cast<std::size_t>(online) > kMaxWorkers ? kMaxWorkers : online;
}

WorkerPool* make_pool() {
  auto* made = new WorkerPool;
  made->size = configured_pool_size();
  made->parallelism = std::make_unique<tbb::global_control>(
      tbb::global_control::max_allowed_parallelism, made->size);
  unsigned long stack = environment_count(kStackSizeVariable, 1UL << 34);
  if (stack != 0) {
    made->stack_size =
        std::make_unique<tbb::global_control>(tbb::global_control::thread_stack_size, stack);
  }
  made->arena = std::make_unique<tbb::task_arena>(static_cast<int>(made->size));
  made->arena->initialize();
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

std::size_t worker_pool_size() { return the_pool().size; }

void run_on_worker_pool(const std::function<void()>& job) {
  WorkerPool& workers = the_pool();
  auto body = tsan_task([&] { job(); });  // the arena may run it on a worker
  tsan_before_spawn();
  workers.arena->execute(body);
  tsan_after_wait();
}

void parallel_for_each_run(std::size_t count,
                           const std::function<void(std::size_t begin, std::size_t end)>& leaf) {
  WorkerPool& workers = the_pool();
  if (count == 0) return;
  if (count == 1) {
    leaf(0, 1);
    return;
  }
  auto run_leaf =
      tsan_task([&](const tbb::blocked_range<std::size_t>& run) { leaf(run.begin(), run.end()); });
  auto body = tsan_task([&] {  // the arena may run it on a worker
    tsan_before_spawn();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), run_leaf);
    tsan_after_wait();
  });
  tsan_before_spawn();
  workers.arena->execute(body);
  tsan_after_wait();
}

}  // namespace sorn
