#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/token_block.h"
#include "support/byte_window.h"

namespace sorn {

// next_token_match one character at a time, for whatever the 16-byte block at `pos` leaves
// undecided. Callers use next_token_match.
bool next_token_match_by_characters(std::string_view text, std::size_t pos, TokenMatch& match);

// End of a word of TOKEN_PATTERN whose bytes before `q` are all taken and whose last word unit
// so far ends at `word_end`: the longest run of word units and hyphens, less the hyphens at its
// end. ASCII stretches go a block at a time, other characters one by one.
std::size_t token_word_end_from(std::string_view text, std::size_t q, std::size_t word_end);

// Finds the leftmost-first TOKEN_PATTERN match that begins at or after byte `pos` of the valid
// UTF-8 `text`. Returns false when there is none. Inline, so that a caller's loop over the
// matches keeps the positions in registers.
inline bool next_token_match(std::string_view text, std::size_t pos, TokenMatch& match) {
  if (pos >= text.size()) return false;
  if (static_cast<unsigned char>(text[pos]) >= 0x80) {
    return next_token_match_by_characters(text, pos, match);
  }
  const token_block::BlockMatch decided = token_block::token_match_in_block(text, pos);
  switch (decided.outcome) {
    case token_block::Outcome::kDecided:
      match = {decided.start, decided.end};
      return true;
    case token_block::Outcome::kWordGoesOn:
      match = {decided.start, token_word_end_from(text, decided.end, decided.end)};
      return true;
    case token_block::Outcome::kUndecided:
      break;
  }
  return next_token_match_by_characters(text, decided.start, match);
}

// The TOKEN_PATTERN matches of the valid UTF-8 `text`, in order, the same as successive
// next_token_match calls give. The matches are found a window of 64 bytes at a time and handed
// out one by one, so a walk over many short matches shares the loading and classifying of its text.
class TokenMatchWalk {
 public:
  explicit TokenMatchWalk(std::string_view text) : text_(text) {}

  bool next(TokenMatch& match) {
    if (next_ == count_ && !refill()) return false;
    match = matches_[next_++];
    return true;
  }

 private:
  // Finds the matches from `pos_` on; false when there are no more.
  bool refill();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  TokenMatch matches_[kWindowBytes];
};

// Copies of the texts of all TOKEN_PATTERN matches of `text`, in order.
std::vector<std::string> iter_token_strings(std::string_view text);

}  // namespace sorn
