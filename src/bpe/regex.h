#pragma once

#include <cstddef>
#include <string_view>

#include "bpe/gpt2_block.h"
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

// The GPT2_REGEX matches of the valid UTF-8 `chunk`, in order, the same as successive
// next_gpt2_match calls give. The matches are found a window of 64 bytes at a time and handed out
// one by one, so a walk over many short matches shares the loading and classifying of its text.
class Gpt2MatchWalk {
 public:
  explicit Gpt2MatchWalk(std::string_view chunk) : chunk_(chunk) {}

  bool next(std::size_t& start, std::size_t& end) {
    if (next_ == count_ && !refill()) return false;
    start = pos_;
    end = pos_ = ends_[next_++];
    return true;
  }

 private:
  // Finds the matches from `pos_` on; false at the end of the chunk.
  bool refill();

  std::string_view chunk_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t ends_[kWindowBytes];
};

}  // namespace sorn
