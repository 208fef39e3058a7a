#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/shards.h"
#include "support/io_error.h"

namespace sorn {

// The totals of a run over a shard list, gathered while the shards are still being read. A
// shard's counts are added as soon as it is read (integer sums, whose order does not matter), and
// the entries they make are handed out in batches meanwhile, each with its count when made, so
// that the caller can build its result while the rest is read. Most keys stand in one shard
// only: at the end of the run, only the entries counted again since they were made need another
// look. The credits are summed in path order once every shard is read, then folded into the
// counts.
class ShardTotals {
 public:
  struct Entry {
    std::string_view key;
    std::uint64_t count = 0;  // final once the run is over
    bool changed = false;     // counted again since it was made; final once the run is over
  };
  struct Made {
    const Entry* entry;
    std::uint64_t count;  // the entry's count when it was made
  };
  using Batch = std::vector<Made>;
  struct State;

  explicit ShardTotals(std::unique_ptr<State> state);
  ShardTotals(const ShardTotals&) = delete;
  ShardTotals& operator=(const ShardTotals&) = delete;
  ~ShardTotals();  // waits for the run

  // True when next_made would return without waiting.
  bool made_waiting() const;
  // The entries made since the last call, in the order of handing out, waiting for at least one;
  // an empty batch once the run is over and every entry has been handed out. Every entry stays
  // until the totals are destroyed.
  Batch next_made();
  // Once the run is over: its first error, if any.
  const std::optional<IoError>& error() const;

 private:
  std::unique_ptr<State> state_;
};

// Starts counting the shards at `paths` in the background, on the worker pool.
std::unique_ptr<ShardTotals> start_shard_totals(const std::vector<std::string>& paths,
                                                double boost_weight, std::uint64_t max_token_len);

// The totals of shards already counted, given in path order, as a run over their files gives them.
TokenCounts merge_shard_counts(std::vector<ShardCounts> shards);

}  // namespace sorn
