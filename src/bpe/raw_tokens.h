#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bpe/self_merge_marks.h"

namespace sorn {

struct EncoderModel;

// The tokens of a model keyed by the raw bytes they stand for, so that a piece merges over its
// own bytes instead of their byte-level characters (half as many parts for text outside ASCII).
// Keys of one or two bytes index an array directly; longer ones go through open addressing with
// linear probing, where keys of up to 8 bytes live in their slot.
class RawTokenTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // Lookups read this many bytes from the key's start whatever its length: the caller keeps
  // that much readable memory behind every key it passes.
  static constexpr std::size_t kReadAhead = 8;

  // The id of the `size` bytes at `key`, or kNone. Inlined into the merge loops, which clang
  // would otherwise call it from.
  [[gnu::always_inline]] std::uint32_t find(const char* key, std::size_t size) const {
    if (size <= 2) return short_ids_[short_index(key, size)];
    const std::uint64_t head = load_head(key, size);
    const std::uint64_t tail = size > 8 ? load_tail(key, size) : 0;
    const std::uint64_t hash = hash_key(head, tail, size);
    if (!may_hold(hash)) return kNone;
    if (size <= 8) return find_in_slots(head, size, hash);
    for (std::size_t i = slot_of(hash);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.id == kNone) return kNone;
      if (slot.head == head && slot.size == size &&
          std::memcmp(long_keys_.data() + slot.long_key, key, size) == 0) {
        return slot.id;
      }
    }
  }

  // Makes an empty table with room for `count` keys of three bytes or more at a load of at most
  // one half.
  explicit RawTokenTable(std::size_t count);
  // The hash of a key of three bytes or more; `prefetch` its slot ahead of a batch of inserts.
  static std::uint64_t key_hash(std::string_view key);
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[slot_of(hash)], 1); }
  // Adds `key`, which is not in the table yet, with `id` and its `key_hash` (ignored for keys of
  // one or two bytes). Both read kReadAhead bytes from the key's start, as `find` does.
  void insert(std::string_view key, std::uint32_t id, std::uint64_t hash);
  // Gives every id below `id_count` a mark; the marks start unknown.
  void allot_marks(std::size_t id_count) { marks_ = SelfMergeMarks(id_count); }
  const SelfMergeMarks& marks() const { return marks_; }
  std::size_t memory_bytes() const;

 private:
  struct Slot {
    std::uint64_t head;           // the key's first 8 bytes, zero past its end
    std::uint32_t id;             // kNone for an empty slot
    std::uint32_t size : 8;       // the key's length; longer keys leave the model without a table
    std::uint32_t long_key : 24;  // offset of a key over 8 bytes in long_keys_
  };

  static std::size_t short_index(const char* key, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    return size == 2 ? bytes[0] | std::size_t{bytes[1]} << 8 : 0x10000 + bytes[0];
  }
  // The id of a key of 3 to 8 bytes, given as its head and hash.
  std::uint32_t find_in_slots(std::uint64_t head, std::size_t size, std::uint64_t hash) const {
    for (std::size_t i = slot_of(hash);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.id == kNone) return kNone;
      if (slot.head == head && slot.size == size) return slot.id;
    }
  }

  // The first 8 bytes of a key of at least one byte, zero past its end.
  static std::uint64_t load_head(const char* key, std::size_t size) {
    std::uint64_t word;
    std::memcpy(&word, key, 8);
    // A mask rather than a branch on the length: sizes vary from one lookup to the next.
    const std::size_t bits = 8 * std::min<std::size_t>(size, 8);
    return word & (~std::uint64_t{0} >> (64 - bits));
  }
  // The hash of a key from its head, its last 8 bytes when it is longer (else 0) and its size.
  static std::uint64_t hash_key(std::uint64_t head, std::uint64_t tail, std::size_t size) {
    return (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ size) * 0xD6E8FEB86659FD93ull;
  }
  static std::uint64_t load_tail(const char* key, std::size_t size) {
    std::uint64_t word;
    std::memcpy(&word, key + size - 8, 8);
    return word;
  }
  // The filter of the slots' keys: one word per key, picked by the key's hash, with four bits
  // set in it. It takes a few bits per key, so it stays in a core's own cache while the slots
  // do not; most lookups of a merge are of spans that are no token, and it turns nearly all of
  // them away without a visit to the slots.
  static std::uint64_t filter_hash(std::uint64_t hash) {
    return (hash ^ hash >> 29) * 0xBF58476D1CE4E5B9ull;
  }
  static std::uint64_t filter_bits(std::uint64_t h) {
    return std::uint64_t{1} << (h & 63) | std::uint64_t{1} << (h >> 6 & 63) |
           std::uint64_t{1} << (h >> 12 & 63) | std::uint64_t{1} << (h >> 18 & 63);
  }
  std::size_t filter_word(std::uint64_t h) const {
    return static_cast<std::size_t>(h >> 40) & filter_mask_;
  }
  bool may_hold(std::uint64_t hash) const {
    const std::uint64_t h = filter_hash(hash);
    const std::uint64_t bits = filter_bits(h);
    return (filter_[filter_word(h)] & bits) == bits;
  }
  std::size_t slot_of(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> 32) & mask_;
  }

  std::vector<std::uint32_t> short_ids_;  // two-byte keys, then one-byte keys
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> filter_;  // about ten bits per key
  std::size_t filter_mask_ = 0;
  std::string long_keys_;  // keys over 8 bytes, end to end
  SelfMergeMarks marks_;
};

// The raw-byte table of `model`, derived by the first call, once; null when merging over raw
// bytes could give other ids than merging over byte-level characters (see raw_tokens.cc).
const RawTokenTable* raw_token_table(const EncoderModel& model);

}  // namespace sorn
