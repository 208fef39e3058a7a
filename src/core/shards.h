#pragma once

#include <cstdint>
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

// Counts every shard on the worker pool; one ShardCounts per path in path order, or the first
// error stored.
IoResult<std::vector<ShardCounts>> count_shards_worker(const std::vector<std::string>& paths,
                                                       double boost_weight,
                                                       std::uint64_t max_token_len);

// Merges the shard counts in order and folds the sub-word credit into the counts once.
TokenCounts merge_shard_counts(std::vector<ShardCounts> shards);

}  // namespace sorn
