// A small backtracking regular-expression matcher, written for plainness rather than speed: the
// fuzz targets compare the hand-written scanners against patterns spelled out literally in it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorn::fuzz {

// One node of a pattern. Children are tried in order; repetitions are greedy.
struct RefNode {
  enum class Kind { kClass, kLiteral, kSequence, kAlternation, kStar, kPlus, kOptional, kNotAhead };
  Kind kind = Kind::kSequence;
  std::function<bool(char32_t)> test;  // kClass: the characters it takes
  std::u32string literal;              // kLiteral
  std::vector<RefNode> children;       // one for repetitions and look-ahead
};

// A character class.
RefNode ref_class(std::function<bool(char32_t)> test);

// A literal string of characters.
RefNode ref_literal(std::u32string text);

// The children one after another.
RefNode ref_sequence(std::vector<RefNode> children);

// The first child that leads to a match, in order.
RefNode ref_alternation(std::vector<RefNode> children);

// Greedy repetitions: zero or more, one or more, zero or one.
RefNode ref_star(RefNode child);
RefNode ref_plus(RefNode child);
RefNode ref_optional(RefNode child);

// Negative look-ahead: matches the empty string where `child` does not match.
RefNode ref_not_ahead(RefNode child);

// A match as byte offsets into the searched UTF-8 text.
struct RefMatch {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The matches that a backtracking engine reports for `pattern` over the valid UTF-8 `text`:
// leftmost-first, each search beginning where the previous match ended. An empty match is
// dropped and the search moves one character on.
std::vector<RefMatch> ref_match_sequence(const RefNode& pattern, std::string_view text);

}  // namespace sorn::fuzz
