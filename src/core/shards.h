#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/counting.h"
#include "support/io_error.h"

namespace sorn {

// The counts of one shard file.
struct ShardCounts {
  TokenCounts counts;
  TokenBoosts boosts;
};

// Reads one gzip JSON-lines shard and counts the "text" of each line.
IoResult<ShardCounts> count_shard_file(const std::string& path, double boost_weight,
                                       std::uint64_t max_token_len);

// Takes the counts of the shard at `index` of the path list, on the thread that read it.
using ShardSink = std::function<void(std::size_t index, ShardCounts& shard)>;

// Counts every shard, largest file first, on the worker pool (a list of one on the calling
// thread), handing each shard's counts to `sink` unless the run has failed. Any failure ends the
// run: no further shard begins, and the first error stored is returned.
std::optional<IoError> read_shards(const std::vector<std::string>& paths, double boost_weight,
                                   std::uint64_t max_token_len, const ShardSink& sink);

// Counts every shard on the worker pool; one ShardCounts per path in path order, or the first
// error stored.
IoResult<std::vector<ShardCounts>> count_shards_worker(const std::vector<std::string>& paths,
                                                       double boost_weight,
                                                       std::uint64_t max_token_len);

// Merged counts split by key into partitions; every key stands in one partition only.
using PartitionedCounts = std::vector<TokenCounts>;

// Merges the shard counts in order and folds the sub-word credit into the counts once.
PartitionedCounts merge_shard_counts(std::vector<ShardCounts> shards);

// The merge of a run's shard counts, partition by partition, on the worker pool and in the
// background: each partition's totals can be taken as soon as that partition is merged, while
// the others are still being merged. The partitions are merged about in index order.
class PartitionMerge {
 public:
  struct State;
  explicit PartitionMerge(std::unique_ptr<State> state);
  PartitionMerge(const PartitionMerge&) = delete;
  PartitionMerge& operator=(const PartitionMerge&) = delete;
  ~PartitionMerge();  // waits until every partition is merged

  std::size_t partitions() const;
  // True when the totals of partition `p` are merged.
  bool ready(std::size_t p) const;
  // The totals of partition `p`, the credit folded in; waits until they are merged.
  TokenCounts& totals(std::size_t p);

 private:
  std::unique_ptr<State> state_;
};

// Counts every shard as count_shards_worker does, dealing out each shard's entries by key on the
// thread that read it, then starts the merge of merge_shard_counts; or the run's error.
IoResult<std::unique_ptr<PartitionMerge>> start_shard_merge(const std::vector<std::string>& paths,
                                                            double boost_weight,
                                                            std::uint64_t max_token_len);

}  // namespace sorn
