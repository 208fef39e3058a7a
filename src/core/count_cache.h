#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/counting.h"

namespace sorn {

// A small direct-mapped cache, per thread, that gathers the counts of short tokens during one
// call: a token that is already in its slot costs no hashing and no probe of the map. A slot's
// count goes into the map when another token takes the slot, and every count left goes in at the
// end of the call, so the map ends exactly as if each token had been added one by one.
struct CountCache {
  static constexpr std::size_t kMaxKey = 16;
  static constexpr int kSlotBits = 9;

  // A short token's bytes and length (see short_key).
  struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::size_t length = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    const char* token = nullptr;  // the token's bytes in the text being counted
    std::uint64_t pending = 0;    // counts not yet in the map; 0 for an empty slot
  };

  std::vector<Slot> slots = std::vector<Slot>(std::size_t{1} << kSlotBits);
  std::vector<std::uint32_t> filled;  // the indices of the slots that are not empty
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
inline std::uint32_t slot_index(const CountCache::Key& key) {
  std::uint64_t mixed =
      (key.low * 0x9E3779B97F4A7C15ULL) ^ (key.high * 0xC2B2AE3D27D4EB4FULL) ^ key.length;
  return static_cast<std::uint32_t>((mixed * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - CountCache::kSlotBits));
}

// Adds `amount` to the count of `token`, creating its entry at 0 first when the map has none.
inline void add_to_map(std::string_view token, std::uint64_t amount, TokenCounts& counts) {
  counts.try_emplace(absl::string_view(token.data(), token.size()), 0).first->second += amount;
}

}  // namespace count_cache_detail

// The calling thread's cache, empty between calls.
inline CountCache& thread_count_cache() {
  thread_local CountCache cache;
  return cache;
}

// Counts one occurrence of `token` into `counts`, through the cache for short tokens.
inline void add_count(std::string_view token, TokenCounts& counts, CountCache& cache) {
  using namespace count_cache_detail;
  if (token.size() > CountCache::kMaxKey) {
    add_to_map(token, 1, counts);
    return;
  }
  CountCache::Key key = short_key(token);
  std::uint32_t index = slot_index(key);
  CountCache::Slot& slot = cache.slots[index];
  if (slot.pending == 0) {
    cache.filled.push_back(index);
  } else if (slot.key == key) {
    ++slot.pending;
    return;
  } else {
    add_to_map(std::string_view(slot.token, slot.key.length), slot.pending, counts);
  }
  slot = {key, token.data(), 1};
}

// Adds every count still in the cache to `counts` and empties the cache.
inline void flush_count_cache(CountCache& cache, TokenCounts& counts) {
  for (std::uint32_t index : cache.filled) {
    CountCache::Slot& slot = cache.slots[index];
    count_cache_detail::add_to_map(std::string_view(slot.token, slot.key.length), slot.pending,
                                   counts);
    slot.pending = 0;
  }
  cache.filled.clear();
}

}  // namespace sorn
