#include "bpe/pipeline.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "bpe/bytelevel.h"
#include "bpe/raw_tokens.h"
#include "bpe/regex.h"
#include "bpe/special.h"
#include "core/pretok.h"
#include "support/utf8.h"

namespace sorn {

namespace {

// Texts at least this long remember the ids of their pieces: source code repeats its words,
// indentation and operators, and a lookup of the whole piece costs less than its merges.
constexpr std::size_t kMemoTextSize = 512;
// Longer pieces are merged without being remembered; they seldom repeat.
constexpr std::size_t kMemoPieceSize = 128;
// Pieces up to this long that end near the text's end are copied onto the stack.
constexpr std::size_t kPaddedPiece = 128;

// Where the ids of a merged piece stand in the output list.
struct IdRun {
  std::size_t offset;
  std::size_t count;
};

// The state of encoding one text: the reused piece buffer and the ids of the pieces met so
// far, keyed by their bytes in the text (which outlives the call).
struct PieceEncoder {
  const EncoderModel& model;
  std::vector<TokenId>& ids;
  bool remember;
  const RawTokenTable* raw_tokens;  // null: merge the byte-level form instead
  const char* text_end;             // pieces that end this near it are copied for the lookups
  std::string buffer;
  absl::flat_hash_map<absl::string_view, IdRun> memo;
  // The copy of a short piece near the text's end, with room for the bytes that lookups read
  // past it: a short text would otherwise allocate for its last piece.
  std::array<char, kPaddedPiece + RawTokenTable::kReadAhead> short_copy;
};

PieceEncoder make_piece_encoder(const EncoderModel& model, std::vector<TokenId>& ids,
                                std::string_view text) {
  // The piece buffer grows when first needed: with the raw table most texts never use it.
  PieceEncoder encoder{model,
                       ids,
                       text.size() >= kMemoTextSize,
                       raw_token_table(model),
                       text.data() + text.size(),
                       {},
                       {},
                       {}};
  // Room for about one distinct piece per 16 bytes, so the memo seldom rehashes as it fills.
  if (encoder.remember) encoder.memo.reserve(std::min<std::size_t>(text.size() / 16, 1 << 14));
  return encoder;
}

// The piece, or a copy of it padded with zeros when it ends too near the end of the text for
// the raw table's lookups, which read a little past their key.
std::string_view readable_piece(PieceEncoder& encoder, std::string_view piece) {
  if (encoder.text_end - (piece.data() + piece.size()) >=
      std::ptrdiff_t{RawTokenTable::kReadAhead}) {
    return piece;
  }
  char* copy = encoder.short_copy.data();
  if (piece.size() > kPaddedPiece) {
    encoder.buffer.assign(piece.size() + RawTokenTable::kReadAhead, '\0');
    copy = encoder.buffer.data();
  }
  std::memcpy(copy, piece.data(), piece.size());
  std::memset(copy + piece.size(), 0, RawTokenTable::kReadAhead);
  return std::string_view(copy, piece.size());
}

// Merges one piece: over its raw bytes, of which `raw` is a readable view, when the model has a
// raw table, else over its byte-level form.
std::optional<EncodeError> merge_piece(PieceEncoder& encoder, std::string_view piece,
                                       std::string_view raw, TokenId raw_id) {
  if (encoder.raw_tokens == nullptr) {
    bytes_to_mapped_string(piece, encoder.buffer);
    return bpe_merge_piece(encoder.buffer, encoder.model, encoder.ids);
  }
  return bpe_merge_raw_piece(raw, *encoder.raw_tokens, raw_id, encoder.ids);
}

// Encodes one piece: a token that its own merges give needs none; other pieces are merged, or
// repeat the ids they had before.
std::optional<EncodeError> encode_piece(PieceEncoder& encoder, std::string_view piece) {
  std::vector<TokenId>& ids = encoder.ids;
  std::string_view raw;
  TokenId raw_id = RawTokenTable::kNone;
  if (encoder.raw_tokens != nullptr) {
    raw = readable_piece(encoder, piece);
    raw_id = raw_piece_id(raw, *encoder.raw_tokens);
    if (merges_to_itself(*encoder.raw_tokens, raw_id)) {
      ids.push_back(raw_id);
      return std::nullopt;
    }
  }
  const bool remember = encoder.remember && piece.size() <= kMemoPieceSize;
  if (!remember) return merge_piece(encoder, piece, raw, raw_id);
  // One probe for both outcomes: a piece met before, or the slot its ids will go in. An error
  // ends the encoding, so a slot left unfilled is never read.
  const std::size_t offset = ids.size();
  auto [entry, is_new] =
      encoder.memo.try_emplace(absl::string_view(piece.data(), piece.size()), IdRun{offset, 0});
  if (!is_new) {
    const IdRun known = entry->second;
    // No exact reserve here: it would defeat the vector's geometric growth and make a long
    // text of repeated pieces quadratic.
    for (std::size_t k = 0; k < known.count; ++k) ids.push_back(ids[known.offset + k]);
    return std::nullopt;
  }
  if (auto error = merge_piece(encoder, piece, raw, raw_id)) return error;
  entry->second.count = ids.size() - offset;
  return std::nullopt;
}

// Cuts a chunk into GPT-2 pieces, gaps included, and encodes each.
std::optional<EncodeError> encode_chunk(PieceEncoder& encoder, std::string_view chunk) {
  if (!is_valid_utf8(chunk)) return encode_piece(encoder, chunk);
  std::size_t p = 0;
  std::optional<EncodeError> error;
  for_each_gpt2_match(chunk, [&](std::size_t start, std::size_t end) {
    if (p < start && (error = encode_piece(encoder, chunk.substr(p, start - p)))) return false;
    if ((error = encode_piece(encoder, chunk.substr(start, end - start)))) return false;
    p = end;
    return true;
  });
  if (error) return error;
  if (p < chunk.size()) return encode_piece(encoder, chunk.substr(p));
  return std::nullopt;
}

// Walks the added-token matches of `text`, encoding the chunks between them.
std::optional<EncodeError> encode_around_added_tokens(PieceEncoder& encoder, std::string_view text,
                                                      const SpecialMatcher& matcher) {
  std::size_t p = 0;
  std::size_t search_from = 0;
  while (search_from <= text.size()) {
    std::optional<SpecialMatch> match = next_special_match(matcher, text, search_from);
    if (!match) break;
    if (p < match->start) {
      if (auto error = encode_chunk(encoder, text.substr(p, match->start - p))) return error;
    }
    encoder.ids.push_back(match->id);
    p = match->end;
    // An empty content matches between any two bytes; step past it so the search moves on.
    search_from = match->end > match->start ? match->end : match->end + 1;
  }
  if (p < text.size()) return encode_chunk(encoder, text.substr(p));
  return std::nullopt;
}

}  // namespace

EncodedText encode_text(const EncoderModel& model, std::string_view text) {
  std::string substituted;
  if (!model.word_to_pua.empty()) {
    substituted = pretokenize_to_string(text, model.word_to_pua);
    text = substituted;
  }
  EncodedText result;
  result.ids.reserve(text.size() / 3 + 1);
  PieceEncoder encoder = make_piece_encoder(model, result.ids, text);
  if (model.special_matcher) {
    result.error = encode_around_added_tokens(encoder, text, *model.special_matcher);
  } else if (!text.empty()) {
    result.error = encode_chunk(encoder, text);
  }
  if (result.error) result.ids.clear();
  return result;
}

std::optional<EncodeError> encode_plain_chunk(std::string_view chunk, const EncoderModel& model,
                                              std::vector<TokenId>& ids) {
  PieceEncoder encoder = make_piece_encoder(model, ids, chunk);
  return encode_chunk(encoder, chunk);
}

}  // namespace sorn
