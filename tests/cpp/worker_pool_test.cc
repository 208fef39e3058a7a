#include "support/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sorn {
namespace {

// Fills slot i with i * i through the pool and checks every slot was written exactly once.
void expect_every_index_once(std::size_t count) {
  std::vector<std::atomic<int>> writes(count);
  std::vector<std::size_t> squares(count);
  parallel_for_each_run(count, [&](std::size_t begin, std::size_t end) {
    ASSERT_LT(begin, end);
    for (std::size_t i = begin; i < end; ++i) {
      squares[i] = i * i;
      writes[i].fetch_add(1);
    }
  });
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(writes[i].load(), 1) << i;
    ASSERT_EQ(squares[i], i * i);
  }
}

TEST(WorkerPool, CoversEveryIndexOnce) {
  for (std::size_t count : {0, 1, 2, 3, 17, 1000, 100000}) expect_every_index_once(count);
  EXPECT_GE(worker_pool_size(), 1u);
}

TEST(WorkerPool, SingleItemRunsOnCallingThread) {
  std::thread::id runner;
  parallel_for_each_run(1, [&](std::size_t, std::size_t) { runner = std::this_thread::get_id(); });
  EXPECT_EQ(runner, std::this_thread::get_id());
}

TEST(WorkerPool, ManyCallersShareThePool) {
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) callers.emplace_back([] { expect_every_index_once(5000); });
  for (auto& caller : callers) caller.join();
}

TEST(WorkerPool, ForkedChildGetsAWorkingPool) {
  expect_every_index_once(1000);  // the parent's pool exists and has run
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<std::size_t> sum{0};
    parallel_for_each_run(1000, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) sum += i;
    });
    _exit(sum == 999 * 1000 / 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sorn
