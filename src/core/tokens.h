#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/token_block.h"
#include "core/token_window.h"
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

// Calls `visit` (TokenMatch -> bool, false to stop) with the TOKEN_PATTERN matches of the valid
// UTF-8 `text` in order, the same as successive next_token_match calls give. Returns false when
// `visit` stopped the walk. Where the text is ASCII, the matches are found a window of 64 bytes
// at a time, so that many short matches share the loading and classifying of their text;
// elsewhere the walk makes a run of single searches before it tries a window again.
template <typename Visit>
bool for_each_token_match(std::string_view text, Visit visit) {
  TokenMatch batch[kWindowBytes];
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (ascii_block_at(text, pos)) {
      const token_window::WindowScan scan = token_window::matches_in_window(text, pos, batch);
      for (std::size_t i = 0; i < scan.count; ++i) {
        if (!visit(batch[i])) return false;
      }
      pos = scan.resume;
      if (scan.count != 0) continue;
    }
    TokenMatch match;
    for (std::size_t n = 0; n < kSingleSearchesInARow; ++n, pos = match.end) {
      if (!next_token_match(text, pos, match)) return true;
      if (!visit(match)) return false;
    }
  }
  return true;
}

// Copies of the texts of all TOKEN_PATTERN matches of `text`, in order.
std::vector<std::string> iter_token_strings(std::string_view text);

}  // namespace sorn
