#pragma once

#include <cstddef>
#include <string_view>

#include "bpe/gpt2_block.h"

namespace sorn {

// End of the GPT2_REGEX match at `pos` (< chunk.size()), found one character at a time, for
// whatever the 16-byte block at `pos` leaves undecided. Callers use next_gpt2_match.
std::size_t gpt2_match_end_by_characters(std::string_view chunk, std::size_t pos);

// Finds the leftmost-first GPT2_REGEX match that begins at or after byte `pos` of the valid
// UTF-8 `chunk`, whose end counts as the end of the text. Returns false when there is none.
// Inline, so that a caller's loop over the matches keeps the positions in registers.
inline bool next_gpt2_match(std::string_view chunk, std::size_t pos, std::size_t& start,
                            std::size_t& end) {
  if (pos >= chunk.size()) return false;
  start = pos;
  const std::size_t decided = gpt2_block::match_end_in_block(chunk, pos);
  end = decided != 0 ? decided : gpt2_match_end_by_characters(chunk, pos);
  return true;
}

}  // namespace sorn
