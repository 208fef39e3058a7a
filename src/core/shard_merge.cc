// The merge of the shard counts and the credit fold. Keys are dealt into partitions by hash (each
// shard by the worker that read it, as soon as it is read), so that the partitions merge in
// parallel while every key still receives its shards' values in path order (the credit totals are
// doubles: their summing order decides their value).
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "absl/hash/hash.h"
#include "core/shards.h"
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

// Several partitions per worker, so that a worker that ends early takes another one.
std::size_t partition_count() { return worker_pool_size() * 4; }

}  // namespace

// The dealt shards, the merged partitions, and the thread that drives their merge on the pool.
struct PartitionMerge::State {
  std::vector<ShardParts> parts;
  PartitionedCounts merged;
  std::mutex mutex;
  std::condition_variable merged_one;
  std::vector<char> done;  // by partition, under `mutex`
  std::thread driver;
};

PartitionMerge::PartitionMerge(std::unique_ptr<State> state) : state_(std::move(state)) {}

PartitionMerge::~PartitionMerge() {
  if (state_ && state_->driver.joinable()) state_->driver.join();
}

std::size_t PartitionMerge::partitions() const { return state_->merged.size(); }

bool PartitionMerge::ready(std::size_t p) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->done[p] != 0;
}

TokenCounts& PartitionMerge::totals(std::size_t p) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->merged_one.wait(lock, [&] { return state_->done[p] != 0; });
  return state_->merged[p];
}

namespace {

// Workers take the partitions in index order, the order in which the caller waits for them.
void merge_in_order(PartitionMerge::State& state) {
  take_in_order_on_pool(state.merged.size(), [&](std::size_t p) {
    state.merged[p] = merge_partition(state.parts, p);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.done[p] = 1;
    state.merged_one.notify_all();
    return true;
  });
}

std::unique_ptr<PartitionMerge::State> dealt_state(std::size_t shards) {
  auto state = std::make_unique<PartitionMerge::State>();
  state->parts.resize(shards);
  state->merged.resize(partition_count());
  state->done.assign(state->merged.size(), 0);
  return state;
}

// A merge whose one partition is the single shard's counts with its credit folded in.
std::unique_ptr<PartitionMerge::State> single_shard_state(ShardCounts& shard) {
  auto state = std::make_unique<PartitionMerge::State>();
  state->merged.resize(1);
  state->merged[0] = std::move(shard.counts);
  fold_credits(state->merged[0], shard.boosts);
  state->done.assign(1, 1);
  return state;
}

std::unique_ptr<PartitionMerge::State> start_merging(std::unique_ptr<PartitionMerge::State> state) {
  PartitionMerge::State* merging = state.get();
  try {
    merging->driver = std::thread([merging] { merge_in_order(*merging); });
  } catch (const std::system_error&) {
    merge_in_order(*merging);  // no thread to be had: merge before returning
  }
  return state;
}

std::unique_ptr<PartitionMerge::State> merge_state(std::vector<ShardCounts>& shards) {
  if (shards.empty()) return std::make_unique<PartitionMerge::State>();
  if (shards.size() == 1) return single_shard_state(shards[0]);
  auto state = dealt_state(shards.size());
  const std::size_t partitions = state->merged.size();
  take_in_order_on_pool(shards.size(), [&](std::size_t s) {
    deal_shard(shards[s], state->parts[s], partitions);
    return true;
  });
  return start_merging(std::move(state));
}

}  // namespace

PartitionedCounts merge_shard_counts(std::vector<ShardCounts> shards) {
  PartitionMerge merge(merge_state(shards));
  PartitionedCounts merged(merge.partitions());
  for (std::size_t p = 0; p < merged.size(); ++p) merged[p] = std::move(merge.totals(p));
  return merged;
}

IoResult<std::unique_ptr<PartitionMerge>> start_shard_merge(const std::vector<std::string>& paths,
                                                            double boost_weight,
                                                            std::uint64_t max_token_len) {
  if (paths.size() <= 1) {
    auto shards = count_shards_worker(paths, boost_weight, max_token_len);
    if (!shards.ok()) return std::move(shards.error());
    return std::make_unique<PartitionMerge>(merge_state(shards.value()));
  }
  auto state = dealt_state(paths.size());
  const std::size_t partitions = state->merged.size();
  auto error =
      read_shards(paths, boost_weight, max_token_len, [&](std::size_t index, ShardCounts& shard) {
        deal_shard(shard, state->parts[index], partitions);
      });
  if (error) return std::move(*error);
  return std::make_unique<PartitionMerge>(start_merging(std::move(state)));
}

}  // namespace sorn
