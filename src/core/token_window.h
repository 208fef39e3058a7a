// The batch path of the code-token matcher: the matches that the 64 bytes at a position decide,
// found one after another from bit masks made once for the window. White space is skipped with
// one count of zero bits, a word runs over word units and hyphens and ends at its last unit, and
// any other ASCII character is an operator or a single character. A non-ASCII character where a
// match starts or where a word's run stops, and a word reaching the window's end, end the batch;
// the walk in tokens.h takes single matches from there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/token_block.h"
#include "support/byte_window.h"

namespace sorn::token_window {

// What a window gave: `count` matches, and where the search goes on.
struct WindowScan {
  std::size_t count;
  std::size_t resume;
};

// Writes the successive matches from `pos` (< text.size()) into `matches` (room for 64).
inline WindowScan matches_in_window(std::string_view text, std::size_t pos, TokenMatch* matches) {
  const ByteWindow window = load_window(text, pos);
  const std::uint64_t non_ascii = window_mask(window, non_ascii_mask);
  const std::uint64_t undecided = non_ascii | ~window.valid;
  const std::uint64_t spaces = window_mask(window, ascii_space_mask);
  const std::uint64_t units = window_mask(window, token_block::ascii_word_unit_mask);
  const std::uint64_t word_bytes =
      units | window_mask(window, [](const ByteBlock& b) { return byte_mask(b, '-'); });
  std::size_t count = 0;
  unsigned bit = 0;
  while (bit < kWindowBytes) {
    const std::uint64_t ahead = ~spaces >> bit << bit;
    if (ahead == 0) return {count, pos + kWindowBytes};
    const unsigned first = std::countr_zero(ahead);
    const bool word = ((units >> first) & 1) != 0;
    // The word's run of units and hyphens stops on the lowest bit of `past_run`; the bits up to
    // it hold the word's units.
    const std::uint64_t past_run = ~word_bytes >> first << first;
    const std::uint64_t through_run = past_run ^ (past_run - 1);
    const bool run_undecided = (past_run == 0) | ((non_ascii & past_run & (0 - past_run)) != 0);
    if ((((undecided >> first) & 1) != 0) | (word & run_undecided)) return {count, pos + first};
    // Both ends are worked out and one is picked with a mask, not a branch: which kind comes
    // next is hard to predict.
    const unsigned word_end = std::bit_width(units & through_run);
    const unsigned operator_end = first + token_block::token_operator_length(text, pos + first);
    const unsigned word_mask = 0u - static_cast<unsigned>(word);
    const unsigned end = (word_end & word_mask) | (operator_end & ~word_mask);
    matches[count++] = {pos + first, pos + end};
    bit = end;
  }
  return {count, pos + bit};
}

}  // namespace sorn::token_window
