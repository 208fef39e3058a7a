#include "core/counting.h"

#include <cstring>
#include <vector>

#include "core/identifier.h"
#include "core/tokens.h"

namespace sorn {

namespace {

// True when `token` has more than `max_chars` characters; counts lead bytes only as far as needed.
bool longer_than(std::string_view token, std::uint64_t max_chars) {
  if (token.size() <= max_chars) return false;
  std::uint64_t chars = 0;
  for (char byte : token) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++chars > max_chars) return true;
  }
  return false;
}

// A direct-mapped cache, per thread, of pointers to the count of short tokens: a token seen
// earlier in the same call finds its count without hashing and probing the map. A slot is valid
// only in the epoch that filled it; the epoch moves on with every call and whenever the map
// rehashes (which moves its values).
struct CountCache {
  static constexpr std::size_t kMaxKey = 16;
  static constexpr int kSlotBits = 10;

  // A short token's bytes, zero-padded, and its length.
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

thread_local CountCache count_cache;

template <typename Word>
std::uint64_t load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The key of a token of 1 to 16 bytes. Overlapping fixed-size loads cover every byte; with the
// length they determine the token.
CountCache::Key short_key(std::string_view token) {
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

std::size_t slot_index(const CountCache::Key& key) {
  std::uint64_t mixed =
      (key.low * 0x9E3779B97F4A7C15ULL) ^ (key.high * 0xC2B2AE3D27D4EB4FULL) ^ key.length;
  return (mixed * 0x9E3779B97F4A7C15ULL) >> (64 - CountCache::kSlotBits);
}

std::uint64_t& probe_count(std::string_view token, TokenCounts& counts, CountCache& cache) {
  std::size_t capacity = counts.capacity();
  std::uint64_t& count =
      counts.try_emplace(absl::string_view(token.data(), token.size()), 0).first->second;
  if (counts.capacity() != capacity) ++cache.epoch;  // the map rehashed: every slot is stale
  return count;
}

// Adds 1 to the count of `token`, creating its entry at 0 first when the map has none.
void add_count(std::string_view token, TokenCounts& counts, CountCache& cache) {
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

bool is_lower(char byte) { return byte >= 'a' && byte <= 'z'; }
bool is_capital(char byte) { return byte >= 'A' && byte <= 'Z'; }

// True for the tokens whose one sub-word is the token itself ([a-z]+, [A-Z][a-z]+ or [A-Z]+), the
// most common identifiers; they earn no credit, so they need no split.
bool is_own_sub_word(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && is_capital(token[i])) ++i;
  if (i == token.size()) return true;
  if (i > 1) return false;
  while (i < token.size() && is_lower(token[i])) ++i;
  return i == token.size();
}

// Credits every sub-word of the identifier `token` that differs from the whole token.
void credit_sub_words(std::string_view token, TokenBoosts& boosts, double boost_weight,
                      std::vector<std::string>& sub_words) {
  sub_words.clear();
  std::size_t start = 0;
  while (start <= token.size()) {
    std::size_t cut = token.find('_', start);
    if (cut == std::string_view::npos) cut = token.size();
    if (cut > start) split_identifier_piece(token.substr(start, cut - start), sub_words);
    start = cut + 1;
  }
  for (const std::string& sub_word : sub_words) {
    if (sub_word == token) continue;
    boosts.try_emplace(absl::string_view(sub_word.data(), sub_word.size()), 0.0).first->second +=
        boost_weight;
  }
}

}  // namespace

void count_tokens_into(std::string_view text, TokenCounts& counts, TokenBoosts& boosts,
                       double boost_weight, std::uint64_t max_token_len) {
  const bool credit = boost_weight > 0;
  CountCache& cache = count_cache;
  ++cache.epoch;  // slots of earlier calls point into other maps
  std::vector<std::string> sub_words;
  TokenMatch match;
  for (std::size_t pos = 0; next_token_match(text, pos, match); pos = match.end) {
    std::string_view token = text.substr(match.start, match.end - match.start);
    if (longer_than(token, max_token_len)) continue;
    add_count(token, counts, cache);
    if (credit && !is_own_sub_word(token) && is_identifier(token))
      credit_sub_words(token, boosts, boost_weight, sub_words);
  }
}

}  // namespace sorn
