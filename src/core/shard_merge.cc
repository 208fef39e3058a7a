// The merge of the shard counts and the credit fold. Keys are dealt into partitions by hash (each
// shard by the worker that read it, as soon as it is read), so that the partitions merge in
// parallel while every key still receives its shards' values in path order (the credit totals are
// doubles: their summing order decides their value).
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "absl/hash/hash.h"
#include "core/shards.h"
#include "support/thread_sanitizer.h"
#include "support/worker_pool.h"

namespace sorn {

namespace {

// The entries of one map, taken out of it and dealt into partitions.
template <typename Map>
using EntryParts = std::vector<std::vector<std::pair<std::string, typename Map::mapped_type>>>;

// The keys and values of one shard, moved out of its maps and dealt into partitions.
struct ShardParts {
  EntryParts<TokenCounts> counts;
  EntryParts<TokenBoosts> credits;
};

std::size_t partition_of(const std::string& key, std::size_t partitions) {
  std::size_t hash = absl::Hash<absl::string_view>{}(absl::string_view(key.data(), key.size()));
  return (hash >> 16) % partitions;
}

template <typename Map>
void deal_entries(Map& map, EntryParts<Map>& parts, std::size_t partitions) {
  parts.resize(partitions);
  for (auto it = map.begin(); it != map.end();) {
    auto node = map.extract(it++);
    parts[partition_of(node.key(), partitions)].emplace_back(std::move(node.key()), node.mapped());
  }
  map = Map();
}

// Adds the values of `entries` into `into`, moving in the keys it does not hold yet.
template <typename Map, typename Entries>
void add_entries(Map& into, Entries& entries) {
  for (auto& [key, value] : entries) into.try_emplace(std::move(key)).first->second += value;
  entries = {};
}

// The ceiling of a credit total as a count: 0 for NaN or negative, saturated above 2^64 - 1.
std::uint64_t credit_count(double total) {
  double up = std::ceil(total);
  if (!(up > 0)) return 0;
  if (up >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(up);
}

// Adds each sub-word's rounded-up credit total to its count (wrapping), creating the entry.
void fold_credits(TokenCounts& counts, const TokenBoosts& credits) {
  for (const auto& [sub_word, total] : credits) {
    std::uint64_t credit = credit_count(total);
    if (credit == 0) continue;
    counts.try_emplace(absl::string_view(sub_word.data(), sub_word.size()), 0).first->second +=
        credit;
  }
}

// Merges partition `p` of every shard, in path order, and folds its credit.
TokenCounts merge_partition(std::vector<ShardParts>& parts, std::size_t p) {
  TokenCounts counts;
  TokenBoosts credits;
  std::size_t count_entries = 0;
  std::size_t credit_entries = 0;
  for (const ShardParts& shard : parts) {
    count_entries += shard.counts[p].size();
    credit_entries += shard.credits[p].size();
  }
  // Room for every entry, so that the totals never grow while merging.
  counts.reserve(count_entries);
  credits.reserve(credit_entries);
  for (ShardParts& shard : parts) {
    add_entries(counts, shard.counts[p]);
    add_entries(credits, shard.credits[p]);
  }
  fold_credits(counts, credits);
  return counts;
}

// Deals the entries of one shard into partitions, emptying its maps.
void deal_shard(ShardCounts& shard, ShardParts& parts, std::size_t partitions) {
  deal_entries(shard.counts, parts.counts, partitions);
  deal_entries(shard.boosts, parts.credits, partitions);
}

// Merges every partition of the dealt shards on the pool.
PartitionedCounts merge_partitions(std::vector<ShardParts>& parts, std::size_t partitions) {
  PartitionedCounts merged(partitions);
  auto merge_part = tsan_task([&](std::size_t p) { merged[p] = merge_partition(parts, p); });
  run_on_worker_pool([&] {
    tsan_before_spawn();
    tbb::parallel_for(std::size_t{0}, partitions, merge_part);
    tsan_after_wait();
  });
  return merged;
}

// Several partitions per worker, so that a worker that ends early takes another one.
std::size_t partition_count() { return worker_pool_size() * 4; }

PartitionedCounts fold_single_shard(ShardCounts& shard) {
  PartitionedCounts merged(1);
  merged[0] = std::move(shard.counts);
  fold_credits(merged[0], shard.boosts);
  return merged;
}

}  // namespace

PartitionedCounts merge_shard_counts(std::vector<ShardCounts> shards) {
  if (shards.empty()) return PartitionedCounts();
  if (shards.size() == 1) return fold_single_shard(shards[0]);
  const std::size_t partitions = partition_count();
  std::vector<ShardParts> parts(shards.size());
  auto deal = tsan_task([&](std::size_t s) { deal_shard(shards[s], parts[s], partitions); });
  run_on_worker_pool([&] {
    tsan_before_spawn();
    tbb::parallel_for(std::size_t{0}, shards.size(), deal);
    tsan_after_wait();
  });
  return merge_partitions(parts, partitions);
}

IoResult<PartitionedCounts> count_and_merge_shards(const std::vector<std::string>& paths,
                                                   double boost_weight,
                                                   std::uint64_t max_token_len) {
  if (paths.size() <= 1) {
    auto shards = count_shards_worker(paths, boost_weight, max_token_len);
    if (!shards.ok()) return std::move(shards.error());
    return merge_shard_counts(std::move(shards.value()));
  }
  const std::size_t partitions = partition_count();
  std::vector<ShardParts> parts(paths.size());
  auto error = read_shards(
      paths, boost_weight, max_token_len,
      [&](std::size_t index, ShardCounts& shard) { deal_shard(shard, parts[index], partitions); });
  if (error) return std::move(*error);
  return merge_partitions(parts, partitions);
}

}  // namespace sorn
