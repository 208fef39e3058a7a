#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace sorn {

// What is known of each token id: whether merging the token's own bytes gives that one token
// back. Most tokens do, so a piece that is itself such a token needs no merge; a vocabulary
// may hold tokens that its merges never form, and those are learned too. Learned on first need
// and kept: many threads read and write the marks without a lock, and every thread that learns
// a token's answer learns the same one.
class SelfMergeMarks {
 public:
  enum class Mark : std::uint32_t { kUnknown = 0, kMergesToItself = 1, kMergesOtherwise = 2 };

  SelfMergeMarks() = default;
  // Room for the ids below `id_count`; every other id stays unknown.
  explicit SelfMergeMarks(std::size_t id_count)
      : words_(new std::atomic<std::uint32_t>[(id_count + kPerWord - 1) / kPerWord]()),
        id_count_(id_count) {}

  Mark get(std::uint32_t id) const {
    if (id >= id_count_) return Mark::kUnknown;
    const std::uint32_t word = words_[id / kPerWord].load(std::memory_order_relaxed);
    return static_cast<Mark>(word >> shift(id) & 3);
  }
  void set(std::uint32_t id, Mark mark) const {
    if (id >= id_count_) return;
    const auto bits = static_cast<std::uint32_t>(mark) << shift(id);
    words_[id / kPerWord].fetch_or(bits, std::memory_order_relaxed);
  }
  std::size_t memory_bytes() const {
    return (id_count_ + kPerWord - 1) / kPerWord * sizeof(std::uint32_t);
  }

 private:
  static constexpr std::size_t kPerWord = 16;  // two bits per id
  static unsigned shift(std::uint32_t id) { return 2 * (id % kPerWord); }

  std::unique_ptr<std::atomic<std::uint32_t>[]> words_;
  std::size_t id_count_ = 0;
};

}  // namespace sorn
