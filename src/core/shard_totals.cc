// The totals of a shard run. Keys are dealt into partitions by hash, each with its own lock, so
// that the workers add their shards' counts side by side as soon as each shard is read. Credit
// totals are doubles, whose summing order decides their value: a shard's credits are only dealt
// when it is read, and every key's credits are summed in path order once the reading is over.
#include "core/shard_totals.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "core/entry_chunks.h"
#include "support/worker_pool.h"

namespace sorn {

namespace {

using Entry = ShardTotals::Entry;
using Made = ShardTotals::Made;

absl::string_view absl_view(std::string_view key) { return {key.data(), key.size()}; }

// The count totals of the keys of one partition. The entries never move once made, so that they
// can be handed out while more are added.
struct CountPartition {
  std::mutex mutex;
  absl::flat_hash_map<absl::string_view, Entry*> index;
  EntryChunks<Entry> entries;

  // Adds `count` to the total of `key`; a new entry is appended to `made`.
  void add(std::string_view key, std::uint64_t count, ShardTotals::Batch& made) {
    auto found = index.find(absl_view(key));
    if (found == index.end()) {
      Entry& entry = entries.make(key);
      entry.count = count;
      index.emplace(absl_view(entry.key), &entry);
      made.push_back({&entry, count});
      return;
    }
    Entry& entry = *found->second;
    entry.count += count;
    entry.changed = true;
  }
};

// The credits of one shard, taken out of its map and dealt into partitions.
using CreditParts = std::vector<std::vector<std::pair<std::string, double>>>;

std::size_t partition_of(const std::string& key, std::size_t partitions) {
  return (absl::Hash<absl::string_view>{}(absl_view(key)) >> 16) % partitions;
}

// The ceiling of a credit total as a count: 0 for NaN or negative, saturated above 2^64 - 1.
std::uint64_t credit_count(double total) {
  double up = std::ceil(total);
  if (!(up > 0)) return 0;
  if (up >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(up);
}

// Several partitions per worker, so that a worker that ends early takes another one.
std::size_t partition_count() { return worker_pool_size() * 4; }

}  // namespace

// The partitions, the dealt credits, the entries not yet handed out, and the thread that drives
// the run on the pool.
struct ShardTotals::State {
  State(std::vector<std::string> paths, double boost_weight, std::uint64_t max_token_len)
      : paths(std::move(paths)),
        boost_weight(boost_weight),
        max_token_len(max_token_len),
        partitions(partition_count()),
        credits(this->paths.size()) {}

  const std::vector<std::string> paths;
  const double boost_weight;
  const std::uint64_t max_token_len;
  std::deque<CountPartition> partitions;
  std::vector<CreditParts> credits;  // by path index

  mutable std::mutex mutex;  // guards the fields below
  std::condition_variable handed;
  ShardTotals::Batch waiting;
  bool over = false;
  std::optional<IoError> error;

  std::thread driver;
};

namespace {

using State = ShardTotals::State;

void hand_out(State& state, const ShardTotals::Batch& made) {
  if (made.empty()) return;
  std::lock_guard<std::mutex> lock(state.mutex);
  state.waiting.insert(state.waiting.end(), made.begin(), made.end());
  state.handed.notify_all();
}

void end_run(State& state, std::optional<IoError> error) {
  std::lock_guard<std::mutex> lock(state.mutex);
  state.error = std::move(error);
  state.over = true;
  state.handed.notify_all();
}

// Adds a shard's counts to the totals, one partition at a time; the shard at `index` starts at a
// different partition from its neighbours, so that workers seldom wait for the same lock.
void add_counts(State& state, std::size_t index, const TokenCounts& counts) {
  const std::size_t partitions = state.partitions.size();
  std::vector<std::vector<const TokenCounts::value_type*>> dealt(partitions);
  for (const auto& counted : counts) {
    dealt[partition_of(counted.first, partitions)].push_back(&counted);
  }
  ShardTotals::Batch made;
  for (std::size_t i = 0; i < partitions; ++i) {
    const std::size_t p = (i + index) % partitions;
    CountPartition& partition = state.partitions[p];
    std::lock_guard<std::mutex> lock(partition.mutex);
    for (const auto* counted : dealt[p]) partition.add(counted->first, counted->second, made);
  }
  hand_out(state, made);
}

// Moves a shard's credits into its own partitions, to be summed once every shard is read.
void deal_credits(TokenBoosts& boosts, CreditParts& parts, std::size_t partitions) {
  parts.resize(partitions);
  for (auto it = boosts.begin(); it != boosts.end();) {
    auto node = boosts.extract(it++);
    parts[partition_of(node.key(), partitions)].emplace_back(std::move(node.key()), node.mapped());
  }
}

void add_shard(State& state, std::size_t index, ShardCounts& shard) {
  add_counts(state, index, shard.counts);
  deal_credits(shard.boosts, state.credits[index], state.partitions.size());
}

// Sums the credits of partition `p` in path order and adds each rounded-up total to its count.
void fold_credits(State& state, std::size_t p) {
  TokenBoosts totals;
  std::size_t dealt = 0;
  for (const CreditParts& shard : state.credits) dealt += shard[p].size();
  totals.reserve(dealt);  // never grown while summing
  for (CreditParts& shard : state.credits) {
    for (auto& [key, credit] : shard[p]) totals.try_emplace(std::move(key)).first->second += credit;
    shard[p] = {};
  }
  ShardTotals::Batch made;
  for (const auto& [sub_word, total] : totals) {
    std::uint64_t credit = credit_count(total);
    if (credit != 0) state.partitions[p].add(sub_word, credit, made);
  }
  hand_out(state, made);
}

void run(State& state) {
  auto error =
      read_shards(state.paths, state.boost_weight, state.max_token_len,
                  [&](std::size_t index, ShardCounts& shard) { add_shard(state, index, shard); });
  if (!error) {
    take_in_order_on_pool(state.partitions.size(), [&](std::size_t p) {
      fold_credits(state, p);
      return true;
    });
  }
  end_run(state, std::move(error));
}

std::unique_ptr<State> started(std::unique_ptr<State> state) {
  State* running = state.get();
  try {
    running->driver = std::thread([running] { run(*running); });
  } catch (const std::system_error&) {
    run(*running);  // no thread to be had: the whole run before returning
  }
  return state;
}

}  // namespace

ShardTotals::ShardTotals(std::unique_ptr<State> state) : state_(std::move(state)) {}

ShardTotals::~ShardTotals() {
  if (state_->driver.joinable()) state_->driver.join();
}

bool ShardTotals::made_waiting() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->over || !state_->waiting.empty();
}

ShardTotals::Batch ShardTotals::next_made() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->handed.wait(lock, [&] { return state_->over || !state_->waiting.empty(); });
  return std::exchange(state_->waiting, {});
}

const std::optional<IoError>& ShardTotals::error() const { return state_->error; }

std::unique_ptr<ShardTotals> start_shard_totals(const std::vector<std::string>& paths,
                                                double boost_weight, std::uint64_t max_token_len) {
  auto state = std::make_unique<State>(paths, boost_weight, max_token_len);
  return std::make_unique<ShardTotals>(started(std::move(state)));
}

TokenCounts merge_shard_counts(std::vector<ShardCounts> shards) {
  State state({}, 0, 0);
  state.credits.resize(shards.size());
  for (std::size_t s = 0; s < shards.size(); ++s) add_shard(state, s, shards[s]);
  for (std::size_t p = 0; p < state.partitions.size(); ++p) fold_credits(state, p);
  TokenCounts merged;
  for (const Made& made : state.waiting) merged.emplace(made.entry->key, made.entry->count);
  return merged;
}

}  // namespace sorn
