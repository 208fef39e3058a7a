#include "bpe/raw_tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <mutex>

#include "bpe/bytelevel.h"
#include "bpe/model.h"

namespace sorn {

namespace {

constexpr std::size_t kLongestKey = 255;         // what the size field holds
constexpr std::size_t kLongKeyBytes = 1u << 24;  // what the long_key field can address
// Marks are kept when the ids are at most this many times the tokens (plus a margin), so that
// a model with a few very large ids does not get marks larger than its table.
constexpr std::size_t kMarkedIdsPerToken = 4;
constexpr std::size_t kMarkedIdsMargin = 0x10000;
// Filter words per key: eight keys share a word, about ten bits per key after rounding up.
constexpr std::size_t kKeysPerFilterWord = 8;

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

// Keys waiting to be inserted while their home slots are fetched: inserting in batches keeps
// many cache misses in flight instead of one at a time.
class InsertBatch {
 public:
  explicit InsertBatch(RawTokenTable& table) : table_(table) {}
  void add(std::string_view key, std::uint32_t id) {
    Pending pending{bytes_.size(), key.size(), id, 0};
    bytes_.append(key);
    bytes_.append(RawTokenTable::kReadAhead, '\0');
    if (key.size() > 2) {  // hashed in the padded copy: hashing reads past a short key
      pending.hash =
          RawTokenTable::key_hash(std::string_view(bytes_.data() + pending.offset, key.size()));
      table_.prefetch(pending.hash);
    }
    pending_[count_++] = pending;
    if (count_ == kSize) flush();
  }
  void flush() {
    for (std::size_t i = 0; i < count_; ++i) {
      const Pending& p = pending_[i];
      table_.insert(std::string_view(bytes_.data() + p.offset, p.size), p.id, p.hash);
    }
    count_ = 0;
    bytes_.clear();
  }

 private:
  static constexpr std::size_t kSize = 32;
  struct Pending {
    std::size_t offset, size;
    std::uint32_t id;
    std::uint64_t hash;
  };
  RawTokenTable& table_;
  std::string bytes_;
  std::array<Pending, kSize> pending_;
  std::size_t count_ = 0;
};

// Records that a key has `id`, and the ids met a second time in `shared_ids`.
void note_id(std::uint32_t id, std::vector<bool>& taken, std::vector<std::uint32_t>& shared_ids) {
  if (id >= taken.size()) taken.resize(std::size_t{id} + 1);
  if (taken[id]) {
    shared_ids.push_back(id);
  } else {
    taken[id] = true;
  }
}

std::unique_ptr<RawTokenTable> derive_raw_token_table(const EncoderModel& model) {
  auto table = std::make_unique<RawTokenTable>(model.token_to_id.size());
  InsertBatch batch(*table);
  RankBounds bounds;
  std::size_t long_key_bytes = 0;
  std::uint32_t highest_id = 0;
  std::string raw;
  std::vector<bool> id_taken(model.vocab_size);
  std::vector<std::uint32_t> shared_ids;  // ids of more than one key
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
    highest_id = std::max(highest_id, id);
    note_id(id, id_taken, shared_ids);
    batch.add(raw, id);
  }
  batch.flush();
  const std::size_t id_count = std::size_t{highest_id} + 1;
  if (id_count <= kMarkedIdsPerToken * model.token_to_id.size() + kMarkedIdsMargin) {
    table->allot_marks(id_count);
    // A mark is kept per id, and what merging one key gives says nothing of another key with
    // the same id: pieces with a shared id are always merged.
    for (std::uint32_t id : shared_ids) {
      table->marks().set(id, SelfMergeMarks::Mark::kMergesOtherwise);
    }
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

RawTokenTable::RawTokenTable(std::size_t count)
    : short_ids_(0x10000 + 0x100, kNone),
      slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * count)), Slot{0, kNone, 0, 0}),
      mask_(slots_.size() - 1),
      filter_(std::bit_ceil(std::max<std::size_t>(16, count / kKeysPerFilterWord)), 0),
      filter_mask_(filter_.size() - 1) {}

std::uint64_t RawTokenTable::key_hash(std::string_view key) {
  const std::uint64_t tail = key.size() > 8 ? load_tail(key.data(), key.size()) : 0;
  return hash_key(load_head(key.data(), key.size()), tail, key.size());
}

void RawTokenTable::insert(std::string_view key, std::uint32_t id, std::uint64_t hash) {
  if (key.size() <= 2) {
    short_ids_[short_index(key.data(), key.size())] = id;
    return;
  }
  const std::uint64_t h = filter_hash(hash);
  filter_[filter_word(h)] |= filter_bits(h);
  std::size_t i = slot_of(hash);
  while (slots_[i].id != kNone) i = (i + 1) & mask_;
  std::uint32_t offset = 0;
  if (key.size() > 8) {
    offset = static_cast<std::uint32_t>(long_keys_.size());
    long_keys_.append(key);
  }
  slots_[i] =
      Slot{load_head(key.data(), key.size()), id, static_cast<std::uint32_t>(key.size()), offset};
}

std::size_t RawTokenTable::memory_bytes() const {
  return short_ids_.capacity() * sizeof(std::uint32_t) + slots_.capacity() * sizeof(Slot) +
         filter_.capacity() * sizeof(std::uint64_t) + long_keys_.capacity() + marks_.memory_bytes();
}

const RawTokenTable* raw_token_table(const EncoderModel& model) {
  RawTokenCache& cache = *model.raw_tokens;
  std::call_once(cache.once, [&] { cache.table = derive_raw_token_table(model); });
  return cache.table.get();
}

}  // namespace sorn
