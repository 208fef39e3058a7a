#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/token_block.h"

namespace sorn {

// next_token_match one character at a time, for whatever the 16-byte block at `pos` leaves
// undecided. Callers use next_token_match.
bool next_token_match_by_characters(std::string_view text, std::size_t pos, TokenMatch& match);

// Finds the leftmost-first TOKEN_PATTERN match that begins at or after byte `pos` of the valid
// UTF-8 `text`. Returns false when there is none. Inline, so that a caller's loop over the
// matches keeps the positions in registers.
inline bool next_token_match(std::string_view text, std::size_t pos, TokenMatch& match) {
  if (pos >= text.size()) return false;
  const TokenMatch decided = token_block::token_match_in_block(text, pos);
  if (decided.end > decided.start) {
    match = decided;
    return true;
  }
  return next_token_match_by_characters(text, decided.start, match);
}

// Copies of the texts of all TOKEN_PATTERN matches of `text`, in order.
std::vector<std::string> iter_token_strings(std::string_view text);

}  // namespace sorn
