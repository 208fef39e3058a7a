#include "bpe/eight_way_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace sorn {
namespace {

// Pops must come out in sorted order whatever mix of unordered adds, pushes and pops built the
// heap, over sizes that fill one to several levels.
TEST(EightWayHeap, PopsInOrderAcrossAddsPushesAndPops) {
  std::mt19937 rng(7);
  for (std::size_t size : {1u, 2u, 8u, 9u, 73u, 5000u}) {
    EightWayHeap<std::uint64_t> heap;
    std::vector<std::uint64_t> kept;
    for (std::size_t k = 0; k < size; ++k) {
      kept.push_back(rng() % 100);  // many equal values
      heap.add_unordered(kept.back());
    }
    heap.order();
    std::sort(kept.begin(), kept.end(), std::greater<>());
    for (std::size_t round = 0; round < 2 * size; ++round) {
      if (rng() % 3 == 0 || kept.empty()) {
        const std::uint64_t value = rng() % 100;
        heap.push(value);
        kept.insert(std::upper_bound(kept.begin(), kept.end(), value, std::greater<>()), value);
      } else {
        ASSERT_EQ(heap.pop(), kept.back());
        kept.pop_back();
      }
    }
    while (!kept.empty()) {
      ASSERT_EQ(heap.pop(), kept.back());
      kept.pop_back();
    }
    EXPECT_TRUE(heap.empty());
  }
}

}  // namespace
}  // namespace sorn
