#pragma once

#include <cstddef>
#include <string_view>

#include "bpe/gpt2_block.h"
#include "bpe/gpt2_window.h"
#include "support/byte_window.h"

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

// Calls `visit` (start, end -> bool, false to stop) with the GPT2_REGEX matches of the valid
// UTF-8 `chunk` in order, the same as successive next_gpt2_match calls give. Returns false when
// `visit` stopped the walk. Where the text is ASCII, the matches are found a window of 64 bytes
// at a time, so that many short matches share the loading and classifying of their text;
// elsewhere the walk makes a run of single searches before it tries a window again.
template <typename Visit>
bool for_each_gpt2_match(std::string_view chunk, Visit visit) {
  std::size_t ends[kWindowBytes];
  std::size_t pos = 0;
  while (pos < chunk.size()) {
    const std::size_t count =
        ascii_block_at(chunk, pos) ? gpt2_window::match_ends_in_window(chunk, pos, ends) : 0;
    for (std::size_t i = 0; i < count; pos = ends[i++]) {
      if (!visit(pos, ends[i])) return false;
    }
    if (count != 0) continue;
    std::size_t start = 0;
    std::size_t end = 0;
    for (std::size_t n = 0; n < kSingleSearchesInARow; ++n, pos = end) {
      if (!next_gpt2_match(chunk, pos, start, end)) return true;
      if (!visit(start, end)) return false;
    }
  }
  return true;
}

}  // namespace sorn
