#include "bpe/encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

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

// The id of the bytes [begin, end) of a raw piece, or kNoRank.
struct RawSpanId {
  const RawTokenTable& table;
  std::string_view piece;
  TokenId operator()(std::size_t begin, std::size_t end) const {
    return table.find(piece.data() + begin, end - begin);
  }
};

// Appends the ids of the `part_count` parts linked by `next`: the id each merge gave, or for a
// part of one byte that never merged, its own. An error, with nothing appended, when such a
// byte is no token.
template <typename SpanId, typename Links, typename MergedIds>
std::optional<EncodeError> emit_parts(const SpanId& span_id, const Links& next,
                                      const MergedIds& merged_id, std::size_t part_count,
                                      std::vector<TokenId>& ids) {
  const std::size_t n = span_id.piece.size();
  const std::size_t old_size = ids.size();
  ids.resize(old_size + part_count);  // grows geometrically, unlike an exact reserve
  TokenId* out = ids.data() + old_size;
  for (std::size_t i = 0; i < n; i = next[i]) {
    TokenId id = merged_id[i];
    if (id == kNoRank) id = span_id(i, next[i]);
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
  return emit_parts(span_id, next, merged_id, part_count, ids);
}

// A pair of adjacent parts that may merge: the part at `start` and the next one. Ordered by
// rank, then position, so the heap yields the lowest rank, leftmost on ties.
template <typename Offset>
struct Candidate {
  TokenId rank;
  Offset start;
  bool operator>(const Candidate& other) const {
    return rank != other.rank ? rank > other.rank : start > other.start;
  }
};

// The arrays of a long merge, kept per thread so that long pieces after the first allocate
// nothing.
template <typename Offset>
struct LongMergeScratch {
  std::vector<Offset> next, prev;  // parts are named by their start offset; links of live ones
  // The rank of the pair that a live part forms with the next one; kNoRank for a dead part.
  std::vector<TokenId> pair_rank;
  std::vector<TokenId> merged_id;
  std::vector<Candidate<Offset>> heap;

  void reset(std::size_t n) {
    next.resize(n + 1);
    prev.resize(n + 1);
    pair_rank.assign(n, kNoRank);
    merged_id.assign(n, kNoRank);
    heap.clear();
    for (std::size_t i = 0; i <= n; ++i) {
      next[i] = static_cast<Offset>(i + 1);
      prev[i] = static_cast<Offset>(i - 1);  // prev[0] is never read
    }
  }
  void push(TokenId rank, Offset start) {
    heap.push_back({rank, start});
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
  }
  Candidate<Offset> pop() {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    Candidate<Offset> top = heap.back();
    heap.pop_back();
    return top;
  }
};

// The same merges through a min-heap of candidates over a linked list of parts. A merge does
// not remove the candidates it makes stale: one is dropped when it comes up and its rank is no
// longer the current rank of its part. `Offset` is the narrowest type that holds the length.
template <typename Offset, typename SpanId>
std::optional<EncodeError> merge_long_piece(const SpanId& span_id, std::vector<TokenId>& ids) {
  const std::size_t n = span_id.piece.size();
  thread_local LongMergeScratch<Offset> scratch;
  scratch.reset(n);
  std::vector<Offset>& next = scratch.next;
  std::vector<Offset>& prev = scratch.prev;
  std::vector<TokenId>& pair_rank = scratch.pair_rank;
  std::vector<TokenId>& merged_id = scratch.merged_id;
  std::vector<Candidate<Offset>>& heap = scratch.heap;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    pair_rank[i] = span_id(i, i + 2);
    if (pair_rank[i] != kNoRank) heap.push_back({pair_rank[i], static_cast<Offset>(i)});
  }
  std::make_heap(heap.begin(), heap.end(), std::greater<>());
  // Sets the rank of the pair at `i` and queues it.
  auto rank_pair = [&](Offset i) {
    pair_rank[i] = next[i] < n ? span_id(i, next[next[i]]) : kNoRank;
    if (pair_rank[i] != kNoRank) scratch.push(pair_rank[i], i);
  };

  std::size_t part_count = n;
  while (!heap.empty()) {
    Candidate<Offset> c = scratch.pop();
    Offset i = c.start;
    if (pair_rank[i] != c.rank) continue;
    Offset j = next[i];
    --part_count;
    merged_id[i] = c.rank;
    pair_rank[j] = kNoRank;
    next[i] = next[j];
    prev[next[j]] = i;
    rank_pair(i);
    if (i > 0) rank_pair(prev[i]);
  }
  std::optional<EncodeError> error = emit_parts(span_id, next, merged_id, part_count, ids);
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
