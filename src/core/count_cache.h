#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/counting.h"

namespace sorn {

// A direct-mapped cache, per thread, of pointers to the count of short tokens: a token seen
// earlier in the same call finds its count without hashing and probing the map. A slot is valid
// only in the epoch that filled it; the epoch moves on with every call and whenever the map
// rehashes (which moves its values).
struct CountCache {
  static constexpr std::size_t kMaxKey = 16;
  static constexpr int kSlotBits = 10;

  // A short token's bytes and length (see short_key).
  struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::size_t length = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    std::uint64_t epoch = 0;  // 0: never filled
    std::uint64_t* count = nullptr;
  };

  std::vector<Slot> slots = std::vector<Slot>(std::size_t{1} << kSlotBits);
  std::uint64_t epoch = 0;
};

namespace count_cache_detail {

// The `Word` stored at `bytes`, unaligned.
template <typename Word>
inline std::uint64_t load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The key of a token of 1 to 16 bytes. Overlapping fixed-size loads cover every byte; with the
// length they determine the token.
inline CountCache::Key short_key(std::string_view token) {
  const char* p = token.data();
  const std::size_t n = token.size();
  CountCache::Key key;
  key.length = n;
  if (n >= 8) {
    key.low = load<std::uint64_t>(p);
    key.high = load<std::uint64_t>(p + n - 8);
  } else if (n >= 4) {
    key.low = load<std::uint32_t>(p) | (load<std::uint32_t>(p + n - 4) << 32);
  } else {
    auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    key.low = byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
  }
  return key;
}

// The slot of a key.
inline std::size_t slot_index(const CountCache::Key& key) {
  std::uint64_t mixed =
      (key.low * 0x9E3779B97F4A7C15ULL) ^ (key.high * 0xC2B2AE3D27D4EB4FULL) ^ key.length;
  return (mixed * 0x9E3779B97F4A7C15ULL) >> (64 - CountCache::kSlotBits);
}

// The count of `token` through the map, created at 0 when missing.
inline std::uint64_t& probe_count(std::string_view token, TokenCounts& counts, CountCache& cache) {
  std::size_t capacity = counts.capacity();
  std::uint64_t& count =
      counts.try_emplace(absl::string_view(token.data(), token.size()), 0).first->second;
  if (counts.capacity() != capacity) ++cache.epoch;  // the map rehashed: every slot is stale
  return count;
}

}  // namespace count_cache_detail

// The calling thread's cache.
inline CountCache& thread_count_cache() {
  thread_local CountCache cache;
  return cache;
}

// Forgets every slot: the next call may count into another map.
inline void begin_count_call(CountCache& cache) { ++cache.epoch; }

// Adds 1 to the count of `token`, creating its entry at 0 first when the map has none.
inline void add_count(std::string_view token, TokenCounts& counts, CountCache& cache) {
  using namespace count_cache_detail;
  if (token.size() > CountCache::kMaxKey) {
    ++probe_count(token, counts, cache);
    return;
  }
  CountCache::Key key = short_key(token);
  CountCache::Slot& slot = cache.slots[slot_index(key)];
  if (slot.epoch == cache.epoch && slot.key == key) {
    ++*slot.count;
    return;
  }
  std::uint64_t& count = probe_count(token, counts, cache);
  ++count;
  slot = {key, cache.epoch, &count};
}

}  // namespace sorn
