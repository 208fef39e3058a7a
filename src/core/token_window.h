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
#include <optional>
#include <string_view>

#include "core/token_block.h"
#include "support/byte_window.h"

namespace sorn::token_window {

// What a window gave: `count` matches, and where the search goes on.
struct WindowScan {
  std::size_t count;
  std::size_t resume;
};

// The classes of a window's bytes, as bit masks.
struct WindowClasses {
  std::uint64_t non_ascii;
  std::uint64_t undecided;  // non-ASCII bytes and the bytes past the end of the text
  std::uint64_t spaces;
  std::uint64_t units;    // [A-Za-z0-9_]
  std::uint64_t hyphens;  // units and hyphens make up the run of a word
};

inline WindowClasses classify(std::string_view text, std::size_t pos) {
  const ByteWindow window = load_window(text, pos);
  const std::uint64_t non_ascii = window_mask(window, non_ascii_mask);
  return {non_ascii, non_ascii | ~window.valid, window_mask(window, ascii_space_mask),
          window_mask(window, token_block::ascii_word_unit_mask),
          window_mask(window, [](const ByteBlock& b) { return byte_mask(b, '-'); })};
}

namespace detail {

// The matches one after another: white space skipped with one count of zero bits, then a word
// or an operator. Works for every window.
inline WindowScan scan_one_by_one(std::string_view text, std::size_t pos, const WindowClasses& c,
                                  TokenMatch* matches) {
  const std::uint64_t word_bytes = c.units | c.hyphens;
  std::size_t count = 0;
  unsigned bit = 0;
  while (bit < kWindowBytes) {
    const std::uint64_t ahead = ~c.spaces >> bit << bit;
    if (ahead == 0) return {count, pos + kWindowBytes};
    const unsigned first = std::countr_zero(ahead);
    const bool word = ((c.units >> first) & 1) != 0;
    // The word's run of units and hyphens stops on the lowest bit of `past_run`; the bits up to
    // it hold the word's units.
    const std::uint64_t past_run = ~word_bytes >> first << first;
    const std::uint64_t through_run = past_run ^ (past_run - 1);
    const bool run_undecided = (past_run == 0) | ((c.non_ascii & past_run & (0 - past_run)) != 0);
    if ((((c.undecided >> first) & 1) != 0) | (word & run_undecided)) return {count, pos + first};
    // Both ends are worked out and one is picked with a mask, not a branch: which kind comes
    // next is hard to predict.
    const unsigned word_end = std::bit_width(c.units & through_run);
    const unsigned operator_end = first + token_block::token_operator_length(text, pos + first);
    const unsigned word_mask = 0u - static_cast<unsigned>(word);
    const unsigned end = (word_end & word_mask) | (operator_end & ~word_mask);
    matches[count++] = {pos + first, pos + end};
    bit = end;
  }
  return {count, pos + bit};
}

// The bits just past each run of `runs` that begins at a bit of `run_starts`.
inline std::uint64_t past_runs(std::uint64_t runs, std::uint64_t run_starts) {
  return (runs + run_starts) & ~runs;
}

// The bits of `candidates` where a two-character operator starts.
inline std::uint64_t operator_pairs(std::string_view text, std::size_t pos,
                                    std::uint64_t candidates) {
  std::uint64_t pairs = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const unsigned bit = std::countr_zero(candidates);
    const bool pair = token_block::token_operator_length(text, pos + bit) > 1;
    pairs |= std::uint64_t{pair} << bit;
  }
  return pairs;
}

// All the matches' starts and ends at once, for windows where no match depends on the one
// before it. A run of word units and hyphens holds one word, from its first unit to its last;
// hyphens before the first unit stand alone or begin an operator. Every other ASCII character
// begins an operator or stands alone, unless the operator before it took it. Returns nothing
// when a window needs scan_one_by_one: hyphens after a word's last unit, or operators that
// overlap (one starting on the second character of another, as in "===" or "...").
inline std::optional<WindowScan> scan_in_parallel(std::string_view text, std::size_t pos,
                                                  const WindowClasses& c, TokenMatch* matches) {
  const unsigned known = c.undecided != 0 ? std::countr_zero(c.undecided) : kWindowBytes;
  if (known == 0) return WindowScan{0, pos};
  const std::uint64_t known_bits = bits_below(known);
  const std::uint64_t words = c.units | c.hyphens;
  const std::uint64_t hyphen_starts = c.hyphens & ~(c.hyphens << 1);
  const std::uint64_t after_unit = c.units << 1;
  // Hyphens right after a unit: the word goes on through them when a unit follows (the carry
  // clears them and sets the bit past them); else they trail the word, left to scan_one_by_one.
  const std::uint64_t through_inner = c.hyphens + (hyphen_starts & after_unit);
  if ((through_inner & ~c.hyphens & ~c.units & known_bits) != 0) return std::nullopt;
  const std::uint64_t inner_hyphens = c.hyphens & ~through_inner;
  const std::uint64_t past_leading = past_runs(c.hyphens, hyphen_starts & ~after_unit);
  const std::uint64_t word_starts = c.units & (~(words << 1) | past_leading);
  const std::uint64_t word_ends = after_unit & ~words;

  const std::uint64_t others = known_bits & ~(c.spaces | c.units | inner_hyphens);
  const std::uint64_t pairs = operator_pairs(text, pos, others & (others >> 1));
  if ((pairs & (pairs << 1)) != 0) return std::nullopt;
  const std::uint64_t operator_starts = others & ~(pairs << 1);
  const std::uint64_t operator_ends = ((operator_starts & ~pairs) << 1) | (pairs << 2);

  // A match may end on the first undecided byte only when that is the end of the text.
  const unsigned last_end = pos + known == text.size() ? known : known - 1;
  std::uint64_t starts = (word_starts | operator_starts) & known_bits;
  std::uint64_t ends = (word_ends | operator_ends) & bits_below(last_end + 1);
  std::size_t count = 0;
  for (; ends != 0; ends &= ends - 1, starts &= starts - 1) {
    matches[count++] = {pos + std::countr_zero(starts), pos + std::countr_zero(ends)};
  }
  return WindowScan{count, pos + (starts != 0 ? std::countr_zero(starts) : known)};
}

}  // namespace detail

// Writes the successive matches from `pos` (< text.size()) into `matches` (room for 64).
inline WindowScan matches_in_window(std::string_view text, std::size_t pos, TokenMatch* matches) {
  const WindowClasses classes = classify(text, pos);
  if (auto scan = detail::scan_in_parallel(text, pos, classes, matches)) return *scan;
  return detail::scan_one_by_one(text, pos, classes, matches);
}

}  // namespace sorn::token_window
