#include "bpe/encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "bpe/eight_way_heap.h"

namespace sorn {

namespace {

// The rank of a pair that forms no token; above every real id.
constexpr TokenId kNoRank = 0xFFFFFFFF;
static_assert(kNoRank == RawTokenTable::kNone);
// Pieces up to this many bytes merge on small arrays on the stack; longer ones
// through a heap of adjacent pairs, which keeps a megabyte-long piece at n log n.
constexpr std::size_t kShortPiece = 128;
// A thread keeps the arrays of long merges up to this many bytes for the next long piece.
constexpr std::size_t kKeptScratch = 1 << 16;

bool is_continuation_byte(unsigned char b) { return (b & 0xC0) == 0x80; }

// The id of the bytes [begin, end) of a byte-level piece, or kNoRank. A span that starts
// inside a character or ends on a lead byte is not valid UTF-8 and so is never a token.
struct MappedSpanId {
  const EncoderModel& model;
  std::string_view piece;
  TokenId operator()(std::size_t begin, std::size_t end) const {
    if (is_continuation_byte(static_cast<unsigned char>(piece[begin])) ||
        static_cast<unsigned char>(piece[end - 1]) >= 0xC0) {
      return kNoRank;
    }
    auto it = model.token_to_id.find(absl::string_view(piece.data() + begin, end - begin));
    return it == model.token_to_id.end() ? kNoRank : it->second;
  }
};

// The id of the bytes [begin, end) of a raw piece, or kNoRank. Inlined into the merge loops, like
// the table's `find`.
struct RawSpanId {
  const RawTokenTable& table;
  std::string_view piece;
  [[gnu::always_inline]] TokenId operator()(std::size_t begin, std::size_t end) const {
    return table.find(piece.data() + begin, end - begin);
  }
};

// Appends the ids of the `part_count` parts linked by `next`: the id each merge gave, or for a
// part of one byte that never merged, its own. An error, with nothing appended, when such a
// byte is no token.
template <typename SpanId, typename NextOf, typename MergedIdOf>
std::optional<EncodeError> emit_parts(const SpanId& span_id, NextOf next_of,
                                      MergedIdOf merged_id_of, std::size_t part_count,
                                      std::vector<TokenId>& ids) {
  const std::size_t n = span_id.piece.size();
  const std::size_t old_size = ids.size();
  ids.resize(old_size + part_count);  // grows geometrically, unlike an exact reserve
  TokenId* out = ids.data() + old_size;
  for (std::size_t i = 0; i < n; i = next_of(i)) {
    TokenId id = merged_id_of(i);
    if (id == kNoRank) id = span_id(i, next_of(i));
    if (id == kNoRank) {
      ids.resize(old_size);
      auto kind =
          n == 1 ? EncodeError::Kind::kSingleByteMissing : EncodeError::Kind::kByteInAlphabet;
      return EncodeError{kind, static_cast<std::uint8_t>(span_id.piece[i])};
    }
    *out++ = id;
  }
  return std::nullopt;
}

constexpr std::size_t kBlock = 8;

// clang vectorises the short loops over 64-bit keys below, whose unsigned comparison SSE2 can
// only make through a long sequence: one key at a time is faster.
#if defined(__clang__)
#define SORN_ONE_KEY_AT_A_TIME _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define SORN_ONE_KEY_AT_A_TIME
#endif

// A rank above its part's offset: the lowest key is the lowest rank, leftmost on ties.
std::uint64_t rank_key(TokenId rank, std::size_t part) { return std::uint64_t{rank} << 32 | part; }

// The merges of a piece of at most kMaxSize bytes, on stack arrays. Parts are named by their
// start offset and linked to their neighbours; a dead part has rank kNoRank. The lowest rank
// of each block of kBlock offsets is kept, so a merge rescans at most three blocks (the two
// parts whose ranks change and the one that dies) and the block minima, with fixed-length
// loops that need no branch per part.
template <std::size_t kMaxSize, typename SpanId>
std::optional<EncodeError> merge_short_piece(const SpanId& span_id, std::vector<TokenId>& ids) {
  static_assert(kMaxSize % kBlock == 0 && kMaxSize < 0xFFFF);
  const std::size_t n = span_id.piece.size();
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  std::array<TokenId, kMaxSize> rank;
  std::array<TokenId, kMaxSize> merged_id;
  std::array<std::uint16_t, kMaxSize + 1> next;
  std::array<std::uint16_t, kMaxSize + 1> prev;
  std::array<std::uint64_t, kMaxSize / kBlock> block_min;  // the lowest key of each block
  for (std::size_t i = 0; i + 1 < n; ++i) rank[i] = span_id(i, i + 2);
  std::fill(rank.begin() + n - 1, rank.begin() + blocks * kBlock, kNoRank);
  std::fill_n(merged_id.begin(), n, kNoRank);
  for (std::size_t i = 0; i <= n; ++i) {
    next[i] = static_cast<std::uint16_t>(i + 1);
    prev[i] = static_cast<std::uint16_t>(i - 1);  // prev[0] is never read
  }
  auto rescan_block = [&](std::size_t b) {
    std::uint64_t least = rank_key(rank[b * kBlock], b * kBlock);
    SORN_ONE_KEY_AT_A_TIME
    for (std::size_t k = b * kBlock + 1; k < (b + 1) * kBlock; ++k) {
      least = std::min(least, rank_key(rank[k], k));
    }
    block_min[b] = least;
  };
  for (std::size_t b = 0; b < blocks; ++b) rescan_block(b);
  // Brings the minimum of part k's block up to date after a change of its rank.
  auto note_rank_change = [&](std::size_t k) {
    const std::size_t b = k / kBlock;
    if (static_cast<std::uint32_t>(block_min[b]) == k) {
      rescan_block(b);
    } else {
      block_min[b] = std::min(block_min[b], rank_key(rank[k], k));
    }
  };

  std::size_t part_count = n;
  while (true) {
    std::uint64_t best = block_min[0];
    SORN_ONE_KEY_AT_A_TIME
    for (std::size_t b = 1; b < blocks; ++b) best = std::min(best, block_min[b]);
    const auto best_rank = static_cast<TokenId>(best >> 32);
    if (best_rank == kNoRank) break;
    const std::size_t i = static_cast<std::uint32_t>(best);
    const std::size_t j = next[i];
    --part_count;
    merged_id[i] = best_rank;
    rank[j] = kNoRank;
    next[i] = next[j];
    prev[next[j]] = static_cast<std::uint16_t>(i);
    rank[i] = next[i] < n ? span_id(i, next[next[i]]) : kNoRank;
    if (i > 0) rank[prev[i]] = span_id(prev[i], next[i]);
    // Part i held its block's minimum; j and the part before i only need a rescan if they did.
    note_rank_change(j);
    rescan_block(i / kBlock);
    if (i > 0) note_rank_change(prev[i]);
  }
  return emit_parts(
      span_id, [&](std::size_t i) { return next[i]; }, [&](std::size_t i) { return merged_id[i]; },
      part_count, ids);
}

// A pair of adjacent parts that may merge, as one number: the rank above the offset of the
// first part, so that the least candidate is the lowest rank, leftmost on ties.
template <typename Offset>
using Candidate = std::conditional_t<sizeof(Offset) <= 4, std::uint64_t, __uint128_t>;

template <typename Offset>
Candidate<Offset> make_candidate(TokenId rank, Offset start) {
  return Candidate<Offset>{rank} << (8 * sizeof(Offset)) | start;
}
template <typename Offset>
TokenId candidate_rank(Candidate<Offset> candidate) {
  return static_cast<TokenId>(candidate >> (8 * sizeof(Offset)));
}
template <typename Offset>
Offset candidate_start(Candidate<Offset> candidate) {
  return static_cast<Offset>(candidate);
}

// One part of a long merge, named by its start offset: the links of a live part, the rank of
// the pair it forms with the next part (kNoRank for a dead part) and the id that merged it. A
// part's fields share a cache line: merges jump about a long piece.
template <typename Offset>
struct LongPart {
  Offset next, prev;
  TokenId pair_rank, merged_id;
};

// The arrays of a long merge, kept per thread so that long pieces after the first allocate
// nothing. The parts are left as the last merge wrote them (or uninitialised): each merge writes
// all it reads first.
template <typename Offset>
struct LongMergeScratch {
  std::unique_ptr<LongPart<Offset>[]> parts;
  std::size_t capacity = 0;
  EightWayHeap<Candidate<Offset>> heap;

  // Room for `count` parts and an empty heap.
  LongPart<Offset>* reset(std::size_t count) {
    if (count > capacity) {
      parts.reset();  // the old parts go before the new ones are allocated
      parts.reset(new LongPart<Offset>[count]);
      capacity = count;
    }
    heap.clear();
    return parts.get();
  }
};

// The same merges through a min-heap of candidates over a linked list of parts. A merge does
// not remove the candidates it makes stale: one is dropped when it comes up and its rank is no
// longer the current rank of its part. `Offset` is the narrowest type that holds the length.
template <typename Offset, typename SpanId>
std::optional<EncodeError> merge_long_piece(const SpanId& span_id, std::vector<TokenId>& ids) {
  const std::size_t n = span_id.piece.size();
  thread_local LongMergeScratch<Offset> scratch;
  LongPart<Offset>* const parts = scratch.reset(n + 1);
  EightWayHeap<Candidate<Offset>>& heap = scratch.heap;
  // Part n is the end of the list: only its prev is ever written, and prev of part 0 is never
  // read.
  for (std::size_t i = 0; i < n; ++i) {
    const TokenId rank = i + 1 < n ? span_id(i, i + 2) : kNoRank;
    parts[i] = {static_cast<Offset>(i + 1), static_cast<Offset>(i - 1), rank, kNoRank};
    if (rank != kNoRank) heap.add_unordered(make_candidate(rank, Offset(i)));
  }
  parts[n] = {static_cast<Offset>(n + 1), static_cast<Offset>(n - 1), kNoRank, kNoRank};
  heap.order();
  // Sets the rank of the pair at `i` and queues it.
  auto rank_pair = [&](Offset i) {
    LongPart<Offset>& part = parts[i];
    part.pair_rank = part.next < n ? span_id(i, parts[part.next].next) : kNoRank;
    if (part.pair_rank != kNoRank) heap.push(make_candidate(part.pair_rank, i));
  };

  std::size_t part_count = n;
  while (!heap.empty()) {
    // The part of a long piece is rarely in cache: its load starts before the heap's reordering.
    __builtin_prefetch(&parts[candidate_start<Offset>(heap.top())]);
    const Candidate<Offset> c = heap.pop();
    const Offset i = candidate_start<Offset>(c);
    LongPart<Offset>& part = parts[i];
    if (part.pair_rank != candidate_rank<Offset>(c)) continue;
    LongPart<Offset>& joined = parts[part.next];
    --part_count;
    part.merged_id = part.pair_rank;
    joined.pair_rank = kNoRank;
    part.next = joined.next;
    parts[joined.next].prev = i;
    rank_pair(i);
    if (i > 0) rank_pair(part.prev);
  }
  std::optional<EncodeError> error = emit_parts(
      span_id, [&](std::size_t i) { return parts[i].next; },
      [&](std::size_t i) { return parts[i].merged_id; }, part_count, ids);
  if (n > kKeptScratch) scratch = {};
  return error;
}

// Merges the piece of `span_id` by the path that suits its length; nothing appended on error.
template <std::size_t kMaxShort, typename SpanId>
std::optional<EncodeError> merge_piece(const SpanId& span_id, std::vector<TokenId>& ids) {
  const std::size_t n = span_id.piece.size();
  if (n == 0) return std::nullopt;
  if (n <= kMaxShort) return merge_short_piece<kMaxShort>(span_id, ids);
  if (n < 0xFFFFFFFF) return merge_long_piece<std::uint32_t>(span_id, ids);
  return merge_long_piece<std::size_t>(span_id, ids);
}

}  // namespace

std::string EncodeError::message() const {
  if (kind == Kind::kByteInAlphabet) return "byte in alphabet";
  char text[48];
  std::snprintf(text, sizeof text, "single byte 0x%02X missing from vocab", byte);
  return text;
}

std::optional<EncodeError> bpe_merge_piece(std::string_view piece, const EncoderModel& model,
                                           std::vector<TokenId>& ids) {
  return merge_piece<kShortPiece>(MappedSpanId{model, piece}, ids);
}

TokenId raw_piece_id(std::string_view piece, const RawTokenTable& table) {
  if (piece.empty() || piece.size() > kShortPiece) return kNoRank;
  return table.find(piece.data(), piece.size());
}

std::optional<EncodeError> bpe_merge_raw_piece(std::string_view piece, const RawTokenTable& table,
                                               TokenId piece_id, std::vector<TokenId>& ids) {
  const std::size_t old_size = ids.size();
  std::optional<EncodeError> error = merge_piece<kShortPiece>(RawSpanId{table, piece}, ids);
  if (piece_id != kNoRank && table.marks().get(piece_id) == SelfMergeMarks::Mark::kUnknown) {
    const bool itself = !error && ids.size() == old_size + 1 && ids.back() == piece_id;
    table.marks().set(piece_id, itself ? SelfMergeMarks::Mark::kMergesToItself
                                       : SelfMergeMarks::Mark::kMergesOtherwise);
  }
  return error;
}

}  // namespace sorn
