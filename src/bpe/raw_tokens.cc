#include "bpe/raw_tokens.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>

#include "bpe/bytelevel.h"
#include "bpe/model.h"

namespace sorn {

namespace {

constexpr std::size_t kLongestKey = 254;         // the size field keeps 255 for "longer"
constexpr std::size_t kLongKeyBytes = 1u << 24;  // what the long_key field can address

// Merging a piece over its byte-level characters starts every byte whose character takes two
// UTF-8 bytes as two halves, which only join each other, at the rank of that character's
// token. Over raw bytes the byte is whole from the start. The two give the same merges when
// every such character is a token ranked below every token of two or more bytes: then all the
// halves join before any other merge, which leaves exactly the raw bytes, with the same ranks.
struct RankBounds {
  std::uint32_t highest_split_byte = 0;  // highest id of a two-UTF-8-byte character's token
  std::uint32_t lowest_multi_byte = RawTokenTable::kNone;  // lowest id of a longer token
  int split_bytes_found = 0;
};

bool is_split_byte(unsigned char byte) { return BYTE_TO_CHAR()[byte] >= 0x80; }

std::unique_ptr<RawTokenTable> derive_raw_token_table(const EncoderModel& model) {
  auto table = std::make_unique<RawTokenTable>(model.token_to_id.size());
  RankBounds bounds;
  std::size_t long_key_bytes = 0;
  std::string raw;
  for (const auto& [token, id] : model.token_to_id) {
    // A character outside the byte alphabet never occurs in a mapped piece: no merge makes it.
    if (id == RawTokenTable::kNone || !token_string_to_bytes(token, raw) || raw.empty()) continue;
    if (raw.size() > kLongestKey) return nullptr;
    if (raw.size() > 8 && (long_key_bytes += raw.size()) > kLongKeyBytes) return nullptr;
    if (raw.size() >= 2) {
      bounds.lowest_multi_byte = std::min(bounds.lowest_multi_byte, id);
    } else if (is_split_byte(static_cast<unsigned char>(raw[0]))) {
      bounds.highest_split_byte = std::max(bounds.highest_split_byte, id);
      ++bounds.split_bytes_found;
    }
    table->insert(raw, id);
  }
  const int split_bytes = static_cast<int>(std::count_if(
      BYTE_TO_CHAR().begin(), BYTE_TO_CHAR().end(), [](char32_t c) { return c >= 0x80; }));
  if (bounds.split_bytes_found != split_bytes ||
      bounds.highest_split_byte >= bounds.lowest_multi_byte) {
    return nullptr;
  }
  return table;
}

}  // namespace

RawTokenTable::RawTokenTable(std::size_t count) {
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
  slots_.assign(capacity, Slot{0, kNone, 0, 0});
  mask_ = capacity - 1;
}

void RawTokenTable::insert(std::string_view key, std::uint32_t id) {
  char padded[kLongestKey + kReadAhead] = {};
  std::memcpy(padded, key.data(), key.size());
  const std::uint64_t head = load_head(padded, key.size());
  const std::uint64_t tail = key.size() > 8 ? load_tail(padded, key.size()) : 0;
  std::size_t i = slot_of(head, tail, key.size());
  while (slots_[i].id != kNone) i = (i + 1) & mask_;
  std::uint32_t offset = 0;
  if (key.size() > 8) {
    offset = static_cast<std::uint32_t>(long_keys_.size());
    long_keys_.append(key);
  }
  slots_[i] = Slot{head, id, static_cast<std::uint32_t>(key.size()), offset};
}

std::size_t RawTokenTable::memory_bytes() const {
  return slots_.capacity() * sizeof(Slot) + long_keys_.capacity();
}

const RawTokenTable* raw_token_table(const EncoderModel& model) {
  RawTokenCache& cache = *model.raw_tokens;
  std::call_once(cache.once, [&] { cache.table = derive_raw_token_table(model); });
  return cache.table.get();
}

}  // namespace sorn
