// The fast path of the GPT-2 matcher: the match at the search position decided from the 16 bytes
// there, for text that is ASCII around the match. regex.h falls back to the character-by-character
// scanner of regex.cc for whatever a block leaves undecided.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_block.h"

namespace sorn::gpt2_block {

// `mask` when it holds bit `bit`, else 0.
inline std::uint32_t mask_holding(std::uint32_t mask, unsigned bit) {
  return mask & (0u - ((mask >> bit) & 1));
}

// End of the match at `pos` (< chunk.size()) decided from the 16 bytes at `pos` alone, without
// branching on the kind of the run: a run of ASCII characters of one kind (with the space that
// joins it) that ends inside the block before an ASCII character or at the end of the chunk.
// Returns 0 when the block cannot decide: a contraction, a non-ASCII character at the start or
// where the run stops (a non-ASCII second character stops the run of a leading space), a run that
// reaches past the block.
inline std::size_t match_end_in_block(std::string_view chunk, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(chunk[pos]);
  if (lead >= 0x80 || lead == '\'') return 0;
  const ByteBlock block = load_block(chunk, pos);
  const std::uint32_t non_ascii = non_ascii_mask(block);
  const std::uint32_t spaces = ascii_space_mask(block);
  const std::uint32_t letters = ascii_letter_mask(block);
  const std::uint32_t digits = ascii_digit_mask(block);
  const std::uint32_t others = ~(letters | digits | spaces | non_ascii) & block.valid;
  // The run takes the kind of its head: the first character, or the second after a space.
  const unsigned head = (lead == ' ') & (((letters | digits | others) >> 1) & 1);
  const std::uint32_t run = mask_holding(spaces, head) | mask_holding(letters, head) |
                            mask_holding(digits, head) | mask_holding(others, head);
  // `run` has no bit below `head`, so the carry of this sum runs through exactly the run's
  // characters and stops on the one after them.
  const int end = std::countr_zero(run + (1u << head));
  if ((((non_ascii | (1u << kBlockBytes)) >> end) & 1) != 0) return 0;
  // A white-space run before other text gives back its last character, unless it has only one.
  const bool give_back = (((spaces >> head) & 1) != 0) & (end > 1) & (pos + end < chunk.size());
  return pos + end - give_back;
}

}  // namespace sorn::gpt2_block
