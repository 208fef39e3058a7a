#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sorn {

// A min-heap of values ordered by `<` in which every node has eight children side by side. A pop
// reads one run of eight values per level, and a heap of a million values has seven levels
// instead of twenty, so a heap much larger than the caches misses them far less often than a
// binary heap does.
template <typename T>
class EightWayHeap {
 public:
  bool empty() const { return values_.empty(); }
  void clear() { values_.clear(); }
  // Adds a value without ordering; `order` must follow before the next `push` or `pop`.
  void add_unordered(T value) { values_.push_back(value); }
  void order() {
    for (std::size_t i = values_.size() / kWays + 1; i-- > 0;) sift_down(i);
  }
  void push(T value) {
    values_.push_back(value);
    sift_up(values_.size() - 1);
  }
  // Removes and returns the least value; the heap must not be empty.
  T pop() {
    const T least = values_.front();
    const T last = values_.back();
    values_.pop_back();
    if (!values_.empty()) {
      values_.front() = last;
      sift_down(0);
    }
    return least;
  }

 private:
  static constexpr std::size_t kWays = 8;

  void sift_up(std::size_t i) {
    const T value = values_[i];
    while (i > 0) {
      const std::size_t parent = (i - 1) / kWays;
      if (!(value < values_[parent])) break;
      values_[i] = values_[parent];
      i = parent;
    }
    values_[i] = value;
  }
  void sift_down(std::size_t i) {
    const std::size_t size = values_.size();
    if (i >= size) return;
    const T value = values_[i];
    while (true) {
      const std::size_t first = i * kWays + 1;
      if (first >= size) break;
      const std::size_t end = std::min(first + kWays, size);
      std::size_t least = first;
      T least_value = values_[first];
      for (std::size_t c = first + 1; c < end; ++c) {
        const bool less = values_[c] < least_value;
        least = less ? c : least;
        least_value = less ? values_[c] : least_value;
      }
      if (!(least_value < value)) break;
      values_[i] = least_value;
      i = least;
    }
    values_[i] = value;
  }

  std::vector<T> values_;
};

}  // namespace sorn
