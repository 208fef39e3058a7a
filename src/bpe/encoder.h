#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bpe/model.h"
#include "bpe/raw_tokens.h"

namespace sorn {

// A piece that cannot be encoded: one of its parts of one byte is not a token.
struct EncodeError {
  enum class Kind {
    kSingleByteMissing,  // the piece was that one byte
    kByteInAlphabet,     // a byte left unmerged inside a longer piece
  };
  Kind kind = Kind::kByteInAlphabet;
  std::uint8_t byte = 0;  // the byte of the mapped piece that has no token

  // "single byte 0x{:02X} missing from vocab" or "byte in alphabet".
  std::string message() const;
};

// Merges the mapped piece by lowest token id first, leftmost on ties, and appends its ids to
// `ids`. Returns the error, with nothing appended, when a byte is left without a token.
[[nodiscard]] std::optional<EncodeError> bpe_merge_piece(std::string_view piece,
                                                         const EncoderModel& model,
                                                         std::vector<TokenId>& ids);

// The id of a raw piece that is itself a token, else RawTokenTable::kNone. Pieces longer
// than any that merges on the stack are not looked up. RawTokenTable::kReadAhead bytes behind
// the piece must be readable.
TokenId raw_piece_id(std::string_view piece, const RawTokenTable& table);

// Whether the token `id` is known to be what the merges of its own bytes give.
inline bool merges_to_itself(const RawTokenTable& table, TokenId id) {
  return id != RawTokenTable::kNone &&
         table.marks().get(id) == SelfMergeMarks::Mark::kMergesToItself;
}

// The same merges over the raw bytes of a piece, with the ids of `table`, which must be the
// raw-byte table of the model; `piece_id` is raw_piece_id of the piece, and when it is a token
// the table learns whether the merges give it back. RawTokenTable::kReadAhead bytes behind the
// piece must be readable. The error names a raw byte; only bytes that stand for themselves can
// be missing.
[[nodiscard]] std::optional<EncodeError> bpe_merge_raw_piece(std::string_view piece,
                                                             const RawTokenTable& table,
                                                             TokenId piece_id,
                                                             std::vector<TokenId>& ids);

}  // namespace sorn
