#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The order in which a run reads the shards of `paths`, as indices: first the paths whose size
// cannot be told (missing, unreadable), which fail as soon as they are opened and so end a run
// at once, then the others largest file first, so that the longest shards are not left to finish
// alone at the end of the run. Ties keep list order.
std::vector<std::size_t> shard_reading_order(const std::vector<std::string>& paths);

// Counts every shard, in shard_reading_order, on the worker pool (a list of one on the calling
// thread), handing each shard's counts to `sink` unless the run has failed. Any failure ends the
// run: no further shard begins, and the first error stored is returned.
std::optional<IoError> read_shards(const std::vector<std::string>& paths, double boost_weight,
                                   std::uint64_t max_token_len, const ShardSink& sink);

// Counts every shard on the worker pool; one ShardCounts per path in path order, or the first
// error stored.
IoResult<std::vector<ShardCounts>> count_shards_worker(const std::vector<std::string>& paths,
                                                       double boost_weight,
                                                       std::uint64_t max_token_len);

}  // namespace sorn
