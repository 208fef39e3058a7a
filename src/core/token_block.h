// The fast path of the code-token matcher: the next match decided from the 16 bytes at the
// search position, for text that is ASCII around the match. tokens.h falls back to the
// character-by-character scanner of tokens.cc for whatever a block leaves undecided.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_block.h"

namespace sorn {

// One match of TOKEN_PATTERN: the byte span [start, end) of the text.
struct TokenMatch {
  std::size_t start = 0;
  std::size_t end = 0;
};

namespace token_block {

// The two-character operators; "..." extends "..".
inline constexpr std::string_view kTokenOperators[] = {"!=", "==", "<=", ">=", "<<", ">>",
                                                       "+=", "-=", "*=", "/=", "%=", "&&",
                                                       "||", "->", "=>", "::", ":=", ".."};
inline constexpr std::string_view kOperatorSecondChars = "=<>&|:.";

// For every byte: its bit in kOperatorSecondChars (0 for the others). kFirstFollowers[first] holds
// the bits of the characters that follow `first` in an operator.
constexpr std::array<std::uint8_t, 256> make_second_bits() {
  std::array<std::uint8_t, 256> bits{};
  for (std::size_t i = 0; i < kOperatorSecondChars.size(); ++i)
    bits[kOperatorSecondChars[i]] = 1 << i;
  return bits;
}

inline constexpr std::array<std::uint8_t, 256> kSecondBit = make_second_bits();

constexpr std::array<std::uint8_t, 128> make_first_followers() {
  std::array<std::uint8_t, 128> followers{};
  for (std::string_view op : kTokenOperators) followers[op[0]] |= kSecondBit[op[1]];
  return followers;
}

inline constexpr std::array<std::uint8_t, 128> kFirstFollowers = make_first_followers();

inline unsigned char byte_or_zero(std::string_view text, std::size_t pos) {
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

// Length of the match of the ASCII character at `pos` that is neither white space nor a word
// unit: the operator that starts there, else the character alone. Without branches: operators
// are rare, and which characters follow is hard to predict.
inline std::size_t token_operator_length(std::string_view text, std::size_t pos) {
  const auto first = static_cast<unsigned char>(text[pos]);
  const unsigned char second = byte_or_zero(text, pos + 1);
  const bool pair = (kFirstFollowers[first] & kSecondBit[second]) != 0;
  const bool triple = pair & (first == '.') & (byte_or_zero(text, pos + 2) == '.');
  return 1 + pair + triple;
}

// [A-Za-z0-9_]: the ASCII word units.
inline std::uint32_t ascii_word_unit_mask(const ByteBlock& block) {
  return ascii_letter_mask(block) | ascii_digit_mask(block) | byte_mask(block, '_');
}

// What the 16 bytes at the search position tell of the next match.
enum class Outcome : std::uint8_t {
  kDecided,     // the match is [start, end)
  kWordGoesOn,  // a word starts at `start` and its bytes up to `end` are word units; what
                // follows (a hyphen, a non-ASCII character, the next block) may extend it
  kUndecided,   // `start` is where the character path has to go on
};

struct BlockMatch {
  Outcome outcome;
  std::size_t start;
  std::size_t end;
};

// The next match from the 16 bytes at `pos` alone: ASCII white space skipped, then a word of
// ASCII word units, or an operator or single character. Undecided when the first character
// after the white space is not ASCII, or when the block is white space to its end.
inline BlockMatch token_match_in_block(std::string_view text, std::size_t pos) {
  const ByteBlock block = load_block(text, pos);
  const std::uint32_t non_space = ~ascii_space_mask(block) & 0xFFFF;
  if (non_space == 0) return {Outcome::kUndecided, pos + kBlockBytes, 0};
  const int first = std::countr_zero(non_space);
  const std::uint32_t first_bit = 1u << first;
  const std::uint32_t non_ascii = non_ascii_mask(block);
  if (((non_ascii | ~block.valid) & first_bit) != 0) return {Outcome::kUndecided, pos + first, 0};
  const std::uint32_t units = ascii_word_unit_mask(block);
  const bool word = (units & first_bit) != 0;
  // Only white space lies below `first`, so for a word the carry of this sum runs through
  // exactly the word's units and stops on the byte after them.
  const int word_end = std::countr_zero(units + first_bit);
  const std::uint32_t may_go_on = non_ascii | byte_mask(block, '-') | (1u << kBlockBytes);
  if (word && ((may_go_on >> word_end) & 1) != 0) {
    return {Outcome::kWordGoesOn, pos + first, pos + word_end};
  }
  const std::size_t operator_end = pos + first + token_operator_length(text, pos + first);
  return {Outcome::kDecided, pos + first, word ? pos + word_end : operator_end};
}

}  // namespace token_block

}  // namespace sorn
