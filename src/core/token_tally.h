#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sorn {

// A small direct-mapped cache that gathers the occurrences of short tokens during one call: a
// token that is already in its slot only bumps the slot's count. A slot's occurrences are handed
// to a flush function, as (token, count), when another token takes the slot and at the end of the
// call. Used where applying n occurrences at once gives exactly what applying them one by one
// gives.
struct TokenTally {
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
    const char* token = nullptr;  // the token's bytes in the text being counted
    std::uint64_t pending = 0;    // occurrences not yet flushed; 0 for an empty slot
  };

  std::vector<Slot> slots = std::vector<Slot>(std::size_t{1} << kSlotBits);
  std::vector<std::uint32_t> filled;  // the indices of the slots that are not empty
};

namespace token_tally_detail {

// The `Word` stored at `bytes`, unaligned.
template <typename Word>
inline std::uint64_t load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The key of a token of 1 to 16 bytes. Overlapping fixed-size loads cover every byte; with the
// length they determine the token.
inline TokenTally::Key short_key(std::string_view token) {
  const char* p = token.data();
  const std::size_t n = token.size();
  TokenTally::Key key;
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
inline std::uint32_t slot_index(const TokenTally::Key& key) {
  std::uint64_t mixed =
      (key.low * 0x9E3779B97F4A7C15ULL) ^ (key.high * 0xC2B2AE3D27D4EB4FULL) ^ key.length;
  return static_cast<std::uint32_t>((mixed * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - TokenTally::kSlotBits));
}

}  // namespace token_tally_detail

// Records one occurrence of the non-empty `token`; tokens longer than kMaxKey bytes, and a slot's
// earlier token that `token` displaces, go to `flush(token, occurrences)` at once.
template <typename Flush>
inline void tally(std::string_view token, TokenTally& tally, Flush&& flush) {
  using namespace token_tally_detail;
  if (token.size() > TokenTally::kMaxKey) {
    flush(token, std::uint64_t{1});
    return;
  }
  TokenTally::Key key = short_key(token);
  std::uint32_t index = slot_index(key);
  TokenTally::Slot& slot = tally.slots[index];
  if (slot.pending == 0) {
    tally.filled.push_back(index);
  } else if (slot.key == key) {
    ++slot.pending;
    return;
  } else {
    flush(std::string_view(slot.token, slot.key.length), slot.pending);
  }
  slot = {key, token.data(), 1};
}

// Hands every token still held to `flush` and empties the tally.
template <typename Flush>
inline void flush_tally(TokenTally& tally, Flush&& flush) {
  for (std::uint32_t index : tally.filled) {
    TokenTally::Slot& slot = tally.slots[index];
    flush(std::string_view(slot.token, slot.key.length), slot.pending);
    slot.pending = 0;
  }
  tally.filled.clear();
}

}  // namespace sorn
