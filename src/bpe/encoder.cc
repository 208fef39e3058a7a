#include "bpe/encoder.h"

#include <array>
#include <cstdio>
#include <functional>
#include <queue>

namespace sorn {

namespace {

// The rank of a pair that forms no token; above every real id.
constexpr TokenId kNoRank = 0xFFFFFFFF;
// Pieces up to this many bytes merge by rescanning small arrays on the stack; longer ones
// through a heap of adjacent pairs, which keeps a megabyte-long piece at n log n.
constexpr std::size_t kShortPiece = 32;

bool is_continuation_byte(unsigned char b) { return (b & 0xC0) == 0x80; }

// The id of the bytes [begin, end) of `piece`, or kNoRank. A span that starts inside a
// character or ends on a lead byte is not valid UTF-8 and so is never a token.
TokenId span_id(const EncoderModel& model, std::string_view piece, std::size_t begin,
                std::size_t end) {
  if (is_continuation_byte(static_cast<unsigned char>(piece[begin])) ||
      static_cast<unsigned char>(piece[end - 1]) >= 0xC0) {
    return kNoRank;
  }
  auto it = model.token_to_id.find(absl::string_view(piece.data() + begin, end - begin));
  return it == model.token_to_id.end() ? kNoRank : it->second;
}

// Appends the id of the part [begin, end), looking up parts of one byte; an error when the
// part has no token.
std::optional<EncodeError> emit_part(const EncoderModel& model, std::string_view piece,
                                     std::size_t begin, std::size_t end, TokenId merged_id,
                                     std::vector<TokenId>& ids) {
  TokenId id = merged_id != kNoRank ? merged_id : span_id(model, piece, begin, end);
  if (id == kNoRank) {
    auto kind = piece.size() == 1 ? EncodeError::Kind::kSingleByteMissing
                                  : EncodeError::Kind::kByteInAlphabet;
    return EncodeError{kind, static_cast<std::uint8_t>(piece[begin])};
  }
  ids.push_back(id);
  return std::nullopt;
}

// The merge loop on stack arrays: find the lowest rank (leftmost on ties), merge, update the
// two neighbouring ranks, repeat.
std::optional<EncodeError> merge_short_piece(std::string_view piece, const EncoderModel& model,
                                             std::vector<TokenId>& ids) {
  const std::size_t n = piece.size();
  std::array<std::uint32_t, kShortPiece + 1> start;
  std::array<TokenId, kShortPiece> rank;
  std::array<TokenId, kShortPiece> merged_id;
  for (std::size_t i = 0; i <= n; ++i) start[i] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i + 1 < n; ++i) rank[i] = span_id(model, piece, i, i + 2);
  rank[n - 1] = kNoRank;
  merged_id.fill(kNoRank);

  std::size_t parts = n;
  while (parts > 1) {
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < parts; ++i) {
      if (rank[i] < rank[best]) best = i;
    }
    if (rank[best] == kNoRank) break;
    merged_id[best] = rank[best];
    for (std::size_t i = best + 1; i + 1 < parts; ++i) {
      start[i] = start[i + 1];
      rank[i] = rank[i + 1];
      merged_id[i] = merged_id[i + 1];
    }
    start[parts - 1] = start[parts];
    --parts;
    rank[best] = best + 1 < parts ? span_id(model, piece, start[best], start[best + 2]) : kNoRank;
    if (best > 0) rank[best - 1] = span_id(model, piece, start[best - 1], start[best + 1]);
  }
  for (std::size_t i = 0; i < parts; ++i) {
    if (auto error = emit_part(model, piece, start[i], start[i + 1], merged_id[i], ids)) {
      return error;
    }
  }
  return std::nullopt;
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

// The same merges through a min-heap of candidates over a linked list of parts. A merge does
// not remove the candidates it makes stale: one is dropped when it comes up and its rank is no
// longer the current rank of its part. `Offset` is the narrowest type that holds the length.
template <typename Offset>
std::optional<EncodeError> merge_long_piece(std::string_view piece, const EncoderModel& model,
                                            std::vector<TokenId>& ids) {
  const std::size_t n = piece.size();
  // Parts are named by their start offset; next/prev link the live ones.
  std::vector<Offset> next(n + 1), prev(n + 1);
  // The rank of the pair that a live part forms with the next one; kNoRank for a dead part.
  std::vector<TokenId> pair_rank(n, kNoRank);
  std::vector<TokenId> merged_id(n, kNoRank);
  std::vector<Candidate<Offset>> storage;
  storage.reserve(n);
  for (std::size_t i = 0; i <= n; ++i) {
    next[i] = static_cast<Offset>(i + 1);
    prev[i] = static_cast<Offset>(i - 1);  // prev[0] is never read
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    pair_rank[i] = span_id(model, piece, i, i + 2);
    if (pair_rank[i] != kNoRank) storage.push_back({pair_rank[i], static_cast<Offset>(i)});
  }
  std::priority_queue<Candidate<Offset>, std::vector<Candidate<Offset>>, std::greater<>> heap(
      std::greater<>(), std::move(storage));
  // Sets the rank of the pair at `i` and queues it.
  auto rank_pair = [&](Offset i) {
    pair_rank[i] = next[i] < n ? span_id(model, piece, i, next[next[i]]) : kNoRank;
    if (pair_rank[i] != kNoRank) heap.push({pair_rank[i], i});
  };

  while (!heap.empty()) {
    Candidate<Offset> c = heap.top();
    heap.pop();
    Offset i = c.start;
    if (pair_rank[i] != c.rank) continue;
    Offset j = next[i];
    merged_id[i] = c.rank;
    pair_rank[j] = kNoRank;
    next[i] = next[j];
    prev[next[j]] = i;
    rank_pair(i);
    if (i > 0) rank_pair(prev[i]);
  }
  for (std::size_t i = 0; i < n; i = next[i]) {
    if (auto error = emit_part(model, piece, i, next[i], merged_id[i], ids)) return error;
  }
  return std::nullopt;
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
  if (piece.empty()) return std::nullopt;
  const std::size_t old_size = ids.size();
  std::optional<EncodeError> error;
  if (piece.size() <= kShortPiece) {
    error = merge_short_piece(piece, model, ids);
  } else if (piece.size() < 0xFFFFFFFF) {
    error = merge_long_piece<std::uint32_t>(piece, model, ids);
  } else {
    error = merge_long_piece<std::size_t>(piece, model, ids);
  }
  if (error) ids.resize(old_size);
  return error;
}

}  // namespace sorn
