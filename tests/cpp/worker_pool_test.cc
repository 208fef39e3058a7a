/*
 * Tests the shared worker pool and the parsing of its settings. take_in_order_on_pool must call
 * the item function exactly once per index. A nested run_on_workers call made on a worker must
 * stay on that worker. A forked child must build a full pool of its own and finish its batches.
 * The fork tests send their verdict back through the child's exit status and are skipped under
 * ThreadSanitizer. The settings tests feed text to worker_count_setting and
 * worker_stack_size_setting and check the defaults and clamps they apply.
 */
#include "support/worker_pool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/worker_pool_settings.h"

#if defined(__SANITIZE_THREAD__)
// Either GCC's macro or Clang's feature check sets this marker, and only the fork tests read it.
#define SORN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SORN_THREAD_SANITIZER 1
#endif
#endif

namespace sorn {
namespace {

// Fills slot i with i * i through the pool and checks every slot was written exactly once.
void expect_every_index_once(std::size_t count) {
  // Atomic counters, so two workers that wrote the same index would show a count of 2 rather than
  // racing on a plain int.
  std::vector<std::atomic<int>> writes(count);
  std::vector<std::size_t> squares(count);
  take_in_order_on_pool(count, [&](std::size_t i) {
    squares[i] = i * i;
    writes[i].fetch_add(1);
    return true;
  });
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(writes[i].load(), 1) << i;
    ASSERT_EQ(squares[i], i * i);
  }
}

// The threads that ran a batch of `count` items that each take a millisecond.
std::set<std::thread::id> item_threads(std::size_t count) {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  take_in_order_on_pool(count, [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    return true;
  });
  return threads;
}

std::size_t threads_of_this_process() {
  std::size_t count = 0;
  // Each thread of this process has an entry under /proc/self/task on Linux. The "." and ".."
  // entries are skipped, and 0 is returned when the directory can't be opened.
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

TEST(WorkerPool, TakesEveryIndexOnce) {
  // The counts cover an empty batch (no calls at all), a few single digits, an odd size and a
  // large batch.
  for (std::size_t count : {0, 1, 2, 3, 17, 1000, 100000}) expect_every_index_once(count);
  EXPECT_GE(worker_pool_size(), 1u);
}

TEST(WorkerPool, JobsRunInlineWhenAlreadyOnAWorker) {
  std::atomic<int> inner_runs{0};
  run_on_workers(1, [&] {
    std::thread::id worker = std::this_thread::get_id();
    // Expecting exactly 1 means the nested call ran its function once on the calling worker's own
    // thread.
    run_on_workers(4, [&] { inner_runs += std::this_thread::get_id() == worker; });
  });
  EXPECT_EQ(inner_runs.load(), 1);
}

TEST(WorkerPool, ForkedChildGetsAFullPool) {
#ifdef SORN_THREAD_SANITIZER
  GTEST_SKIP() << "ThreadSanitizer does not support new threads after a multi-threaded fork";
#endif
  expect_every_index_once(1000);  // the parent's pool exists and has run
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Counted before the child's pool starts: an emulator (qemu-user) adds threads of its own.
    const std::size_t threads_at_fork = threads_of_this_process();
    std::set<std::thread::id> threads = item_threads(64);
    // The 1 ms sleep in each item lets other workers take items, so at least two distinct threads
    // are expected unless the pool has only one. The child's own thread must never run an item.
    bool on_workers = threads.count(std::this_thread::get_id()) == 0 &&
                      threads.size() >= std::min<std::size_t>(2, worker_pool_size());
    // fork copies only the calling thread, so the thread count must grow by exactly the child's
    // newly started workers.
    bool full_pool = threads_of_this_process() == threads_at_fork + worker_pool_size();
    // _exit skips exit handlers and test teardown copied from the parent; the status alone carries
    // the result.
    _exit(on_workers && full_pool ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Forks while the workers are still settling after a batch, again and again: each child must
// run its own batches and exit, never hang on a lock that a thread of its parent held.
TEST(WorkerPool, ForkRightAfterABatchNeverHangs) {
#ifdef SORN_THREAD_SANITIZER
  GTEST_SKIP() << "ThreadSanitizer does not support new threads after a multi-threaded fork";
#endif
  for (int round = 0; round < 200; ++round) {
    expect_every_index_once(64);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(20);  // a hang ends the child with SIGALRM
      expect_every_index_once(64);
      // HasFailure reads the child's own copy of the test state, which the ASSERTs in
      // expect_every_index_once updated.
      _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << " signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
  }
}

struct SettingCase {
  const char* text;  // null: unset
  std::size_t expected;
};

template <typename Setting>
void expect_setting(Setting setting, std::initializer_list<SettingCase> cases) {
  for (const SettingCase& c : cases) {
    EXPECT_EQ(setting(c.text), c.expected) << (c.text ? c.text : "unset");
  }
}

TEST(WorkerPoolSettings, WorkerCount) {
  constexpr std::size_t kOnline = 8;
  // Only a whole positive number with optional sign and surrounding whitespace is taken. For
  // example "3x", "3 4" and "+ 3" fall back to kOnline, and any larger value, even past 64 bits,
  // is clamped to 65535.
  expect_setting([](const char* text) { return worker_count_setting(text, kOnline); },
                 {
                     {nullptr, kOnline},
                     {"", kOnline},
                     {"0", kOnline},
                     {"-3", kOnline},
                     {"3x", kOnline},
                     {"x", kOnline},
                     {"1", 1},
                     {"+12", 12},
                     {" 3", 3},
                     {"3 ", 3},
                     {"\t3\n", 3},
                     {"3 4", kOnline},
                     {" ", kOnline},
                     {"+ 3", kOnline},
                     {"65535", 65535},
                     {"65536", 65535},
                     {"18446744073709551615", 65535},
                     {"99999999999999999999", 65535},
                     {"123456789012345678901234567890", 65535},
                 });
}

TEST(WorkerPoolSettings, StackSize) {
  constexpr std::size_t kMinimum = 16384;
  constexpr std::size_t kDefault = 4 << 20;
  // Values below kMinimum are raised to it, e.g. "1" gives 16384. Zero, negatives, unit suffixes
  // and anything above 17179869184 (2^34) give kDefault, so 2^34 is the largest size accepted.
  expect_setting(
      [](const char* text) { return worker_stack_size_setting(text, kMinimum, kDefault); },
      {
          {nullptr, kDefault},
          {"", kDefault},
          {"0", kDefault},
          {"-1", kDefault},
          {"1MB", kDefault},
          {"17179869185", kDefault},
          {"99999999999999999999", kDefault},
          {"1", kMinimum},
          {"1000", kMinimum},
          {"16383", kMinimum},
          {"16384", 16384},
          {" 20480 ", 20480},
          {"1048577", 1048577},
          {"17179869184", std::size_t{1} << 34},
      });
}

}  // namespace
}  // namespace sorn
