#include "support/ordered_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/worker_pool.h"

namespace sorn {
namespace {

using std::chrono::milliseconds;

// Makes the results of `count` items and takes them in input order, as the binding does; checks
// that each item was made exactly once. The tally of makes is owned by the work, not this frame,
// which a failed assertion leaves while the workers may still hold items.
void expect_every_result_once_in_order(std::size_t count) {
  auto makes = std::make_shared<std::vector<std::atomic<int>>>(count);
  OrderedResults<std::string> results(count, [makes](std::size_t i) {
    (*makes)[i].fetch_add(1);
    return std::to_string(i * i);
  });
  ASSERT_EQ(results.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    results.wait_for(i);
    ASSERT_TRUE(results.done(i));
    ASSERT_EQ(results.take(i), std::to_string(i * i));
  }
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ((*makes)[i].load(), 1) << i;
}

class OrderedResultsTest : public testing::TestWithParam<std::size_t> {};

TEST_P(OrderedResultsTest, TakesEveryResultOnceInInputOrder) {
  expect_every_result_once_in_order(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Counts, OrderedResultsTest, testing::Values(0, 1, 2, 3, 17, 10000));

TEST(OrderedBatchTest, ManyCallersShareThePool) {
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) callers.emplace_back([] { expect_every_result_once_in_order(5000); });
  for (auto& caller : callers) caller.join();
}

TEST(OrderedBatchTest, OneItemIsWorkedOnTheCallingThread) {
  std::thread::id worker;
  OrderedBatch run(1, [&](std::size_t) { worker = std::this_thread::get_id(); });
  EXPECT_TRUE(run.done(0));
  EXPECT_EQ(worker, std::this_thread::get_id());
}

TEST(OrderedBatchTest, TheItemsAreWorkedOnSeveralWorkers) {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  OrderedBatch run(64, [&](std::size_t) {
    std::this_thread::sleep_for(milliseconds(1));
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  for (std::size_t i = 0; i < run.size(); ++i) run.wait_for(i);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_GE(threads.size(), std::min<std::size_t>(2, worker_pool_size()));
}

// What the slow items below record; owned by the run's work, never by the test's stack.
struct Tally {
  std::atomic<int> started{0};
  std::atomic<int> running{0};
};

std::function<void(std::size_t)> slow_items(std::shared_ptr<Tally> tally) {
  return [tally](std::size_t) {
    tally->started.fetch_add(1);
    tally->running.fetch_add(1);
    std::this_thread::sleep_for(milliseconds(2));
    tally->running.fetch_sub(1);
  };
}

TEST(OrderedBatchTest, StopWaitsForTheItemsHandedOutAndHandsOutNoMore) {
  auto tally = std::make_shared<Tally>();
  OrderedBatch run(1000, slow_items(tally));
  run.wait_for(0);
  run.stop();
  const int started = tally->started.load();
  EXPECT_EQ(tally->running.load(), 0);
  for (int i = 0; i < started; ++i) EXPECT_TRUE(run.done(i)) << i;
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(tally->started.load(), started);
  EXPECT_LT(started, 1000);
}

// A caller that goes away mid-run: the workers finish the items they hold on the state they
// share with the run, and take no further one (the sanitizers see any use of the gone frame).
TEST(OrderedBatchTest, ACallerThatGoesAwayLeavesTheWorkersTheirOwnState) {
  auto tally = std::make_shared<Tally>();
  std::optional<OrderedResults<std::string>> results;
  results.emplace(1000, [tally, work = slow_items(tally)](std::size_t i) {
    work(i);
    return std::string(100, 'x');
  });
  results->wait_for(0);
  results.reset();
  for (int waits = 0; tally->running.load() != 0 && waits < 1000; ++waits) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(tally->running.load(), 0);
  EXPECT_LT(tally->started.load(), 1000);
}

}  // namespace
}  // namespace sorn
