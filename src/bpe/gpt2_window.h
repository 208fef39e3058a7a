// The batch path of the GPT-2 matcher: the ends of all the matches that the 64 bytes at a match
// start decide, worked out together as bit masks. Matches follow one another without gaps, so
// within ASCII text a match starts exactly where
//   - the class of the byte changes (white space, letters, digits, other characters),
//   - or the last white-space byte before other text stands, which the run before it gives back,
// except where a space precedes other text: that space joins it. A contraction where a match
// starts, a non-ASCII byte and the end of the window end the batch; the walk in regex.h takes
// single matches from there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bpe/gpt2_block.h"
#include "support/byte_window.h"

namespace sorn::gpt2_window {

namespace detail {

inline std::uint64_t run_starts(std::uint64_t members) { return members & ~(members << 1); }

// The first of `starts` where a contraction begins, or 64.
inline unsigned first_contraction(std::string_view chunk, std::size_t pos, std::uint64_t quotes,
                                  std::uint64_t starts) {
  for (std::uint64_t at_quote = quotes & starts; at_quote != 0; at_quote &= at_quote - 1) {
    const unsigned bit = std::countr_zero(at_quote);
    if (gpt2_block::contraction_length(chunk, pos + bit) != 0) return bit;
  }
  return kWindowBytes;
}

}  // namespace detail

// Writes the ends of the successive matches from `pos` (where a match starts, < chunk.size())
// into `ends` (room for 64) and returns how many; 0 when the window decides no match.
inline std::size_t match_ends_in_window(std::string_view chunk, std::size_t pos,
                                        std::size_t* ends) {
  const ByteWindow window = load_window(chunk, pos);
  const std::uint64_t non_ascii = window_mask(window, non_ascii_mask);
  const std::uint64_t unknown_bytes = non_ascii | ~window.valid;
  const int unknown = unknown_bytes != 0 ? std::countr_zero(unknown_bytes) : kWindowBytes;
  const bool to_chunk_end = pos + unknown == chunk.size();
  const std::uint64_t spaces = window_mask(window, ascii_space_mask);
  // Where the first unknown byte is not the chunk's end, the start just before it may be missed: a
  // white-space run gives back its last byte before other text. A missed start only ends the
  // batch earlier.
  const int last_known = to_chunk_end ? unknown : unknown - 1;
  if (last_known < 1) return 0;

  const std::uint64_t letters = window_mask(window, ascii_letter_mask);
  const std::uint64_t digits = window_mask(window, ascii_digit_mask);
  const std::uint64_t others = window.valid & ~(letters | digits | spaces | non_ascii);
  const std::uint64_t text = letters | digits | others;
  const std::uint64_t space_bytes =
      window_mask(window, [](const ByteBlock& b) { return byte_mask(b, ' '); });
  std::uint64_t starts = detail::run_starts(spaces) | detail::run_starts(letters) |
                         detail::run_starts(digits) | detail::run_starts(others);
  starts |= spaces & (text >> 1);
  starts &= ~((space_bytes << 1) & text);
  if (to_chunk_end && unknown < static_cast<int>(kWindowBytes))
    starts |= std::uint64_t{1} << unknown;

  const std::uint64_t quotes =
      window_mask(window, [](const ByteBlock& b) { return byte_mask(b, '\''); });
  const unsigned stop = detail::first_contraction(chunk, pos, quotes, starts | 1);
  std::uint64_t decided = starts & bits_below(static_cast<unsigned>(last_known) + 1) &
                          bits_below(stop + 1) & ~std::uint64_t{1};
  std::size_t count = 0;
  for (; decided != 0; decided &= decided - 1) ends[count++] = pos + std::countr_zero(decided);
  return count;
}

}  // namespace sorn::gpt2_window
