// The fast path of the GPT-2 matcher: the match at the search position decided from the 16 bytes
// there, for text that is ASCII around the match. regex.h falls back to the character-by-character
// scanner of regex.cc for whatever a block leaves undecided.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_block.h"

namespace sorn::gpt2_block {

// The class of each byte as a run of this pattern sees it: 0 white space, 1 letters, 2 digits,
// 3 other ASCII characters, 4 the bytes of non-ASCII characters.
inline constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    classes[c] = c >= 0x80 ? 4 : letter ? 1 : digit ? 2 : space ? 0 : 3;
  }
  return classes;
}();

// Length of the contraction ('s 't 're 've 'm 'll 'd) at `pos`, or 0.
inline std::size_t contraction_length(std::string_view chunk, std::size_t pos) {
  if (chunk[pos] != '\'' || pos + 1 >= chunk.size()) return 0;
  const char a = chunk[pos + 1];
  if (a == 's' || a == 't' || a == 'm' || a == 'd') return 2;
  const char b = pos + 2 < chunk.size() ? chunk[pos + 2] : '\0';
  if ((a == 'r' && b == 'e') || (a == 'v' && b == 'e') || (a == 'l' && b == 'l')) return 3;
  return 0;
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
  // The run takes the class of its head: the first character, or the second when the first is a
  // space that joins it. Worked out from the bytes themselves, beside the masks, and the mask
  // picked without branches: this keeps the chain from `pos` to the match end short.
  // Past the end of the chunk the second byte reads as a non-ASCII one, which no space joins.
  const unsigned second =
      pos + 1 < chunk.size() ? static_cast<unsigned char>(chunk[pos + 1]) : 0x80u;
  const unsigned head = (lead == ' ') & (kByteClass[second] - 1u < 3u);
  const unsigned head_class = kByteClass[head != 0 ? second : lead];
  const std::uint32_t run = head_class == 0   ? spaces
                            : head_class == 1 ? letters
                            : head_class == 2 ? digits
                                              : others;
  // `run` has no bit below `head`, so the carry of this sum runs through exactly the run's
  // characters and stops on the one after them.
  const int end = std::countr_zero(run + (1u << head));
  if ((((non_ascii | (1u << kBlockBytes)) >> end) & 1) != 0) return 0;
  // A white-space run before other text gives back its last character, unless it has only one.
  const bool give_back = (((spaces >> head) & 1) != 0) & (end > 1) & (pos + end < chunk.size());
  return pos + end - give_back;
}

}  // namespace sorn::gpt2_block
