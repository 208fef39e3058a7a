#pragma once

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
  // The least value; the heap must not be empty.
  const T& top() const { return values_.front(); }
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
      const Child least = first + kWays <= size ? least_of_all(first) : least_of_last(first, size);
      if (!(least.value < value)) break;
      values_[i] = least.value;
      i = least.index;
    }
    values_[i] = value;
  }

  struct Child {
    T value;
    std::size_t index;
  };
  // The lesser of two children, the left one on ties.
  static Child lesser(Child left, Child right) {
    const bool right_less = right.value < left.value;
    return {right_less ? right.value : left.value, right_less ? right.index : left.index};
  }
  // The least of a full run of kWays children, compared as a tree: three steps deep instead of
  // seven, and with no branch.
  Child least_of_all(std::size_t first) const {
    static_assert(kWays == 8);
    const T* run = values_.data() + first;
    auto pair = [&](std::size_t c) {
      return lesser({run[c], first + c}, {run[c + 1], first + c + 1});
    };
    return lesser(lesser(pair(0), pair(2)), lesser(pair(4), pair(6)));
  }
  // The least of the children from `first` to the end of the heap, the leftmost on ties.
  Child least_of_last(std::size_t first, std::size_t size) const {
    Child least{values_[first], first};
    for (std::size_t c = first + 1; c < size; ++c) least = lesser(least, {values_[c], c});
    return least;
  }

  std::vector<T> values_;
};

}  // namespace sorn
