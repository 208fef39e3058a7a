/*
 * Checks that the hand-written code-token and GPT-2 matchers produce the same match sequence as
 * backtracking references that spell each pattern out alternative by alternative. Each input
 * becomes valid UTF-8 of bounded size, the expected sequence comes from a reference built once per
 * process, and the matcher is walked from each previous match end and compared match by match.
 */
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bpe/regex.h"
#include "core/tokens.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "matcher_references.h"
#include "reference_regex.h"
#include "support/fatal.h"
#include "support/unicode_class.h"

namespace sorn::fuzz {
namespace {

// True when the character's class bits share any bit with `bits`, so a mask such as kLetter |
// kNumber accepts either class.
bool has_class(char32_t cp, std::uint8_t bits) { return (char_class(cp) & bits) != 0; }

// TOKEN_PATTERN, one alternative per line as it is written.
RefNode build_token_reference() {
  // emoji and word_unit are lambdas because a node is moved into the tree where it is used and
  // each is used twice; trailer and word_or_hyphen are used once.
  auto emoji = [] { return ref_class([](char32_t c) { return has_class(c, kEmoji); }); };
  auto trailer = ref_class(
      [](char32_t c) { return c == 0xFE0F || c == 0x20E3 || has_class(c, kEmojiModifier); });
  auto word_unit = [] {
    return ref_class([](char32_t c) { return c == '_' || has_class(c, kLetter | kNumber); });
  };
  // A word may hold hyphens but cannot end with one: for "a-b-" the star first takes "-b-", finds
  // no final word unit, backs off to "-b" less "b", and matches "a-b".
  auto word_or_hyphen =
      ref_class([](char32_t c) { return c == '_' || c == '-' || has_class(c, kLetter | kNumber); });
  std::vector<RefNode> operators;
  // Order matters because an alternation keeps the first child that matches: "..." precedes "..",
  // so three dots match as one token rather than ".." and a lone ".".
  for (const char32_t* op : {U"!=", U"==", U"<=", U">=", U"<<", U">>", U"+=", U"-=", U"*=", U"/=",
                             U"%=", U"&&", U"||", U"->", U"=>", U"::", U":=", U"...", U".."}) {
    operators.push_back(ref_literal(op));
  }
  return ref_alternation({
      ref_plus(ref_sequence(
          {emoji(), ref_star(ref_sequence({ref_literal(U"\u200D"), emoji()})), ref_star(trailer)})),
      ref_sequence(
          {word_unit(), ref_optional(ref_sequence({ref_star(word_or_hyphen), word_unit()}))}),
      ref_alternation(std::move(operators)),
      ref_class([](char32_t c) { return !has_class(c, kWhiteSpace | kWordChar); }),
  });
}

// GPT2_REGEX, alternatives in pattern order.
RefNode build_gpt2_reference() {
  auto space = [] { return ref_optional(ref_literal(U" ")); };
  auto white = [] { return ref_class([](char32_t c) { return has_class(c, kWhiteSpace); }); };
  std::vector<RefNode> alternatives;
  // Contractions come first, so "'s" is taken whole before the other-characters alternative could
  // take the apostrophe alone.
  for (const char32_t* ending : {U"'s", U"'t", U"'re", U"'ve", U"'m", U"'ll", U"'d"}) {
    alternatives.push_back(ref_literal(ending));
  }
  alternatives.push_back(ref_sequence(
      {space(), ref_plus(ref_class([](char32_t c) { return has_class(c, kLetter); }))}));
  alternatives.push_back(ref_sequence(
      {space(), ref_plus(ref_class([](char32_t c) { return has_class(c, kNumber); }))}));
  alternatives.push_back(ref_sequence({space(), ref_plus(ref_class([](char32_t c) {
                                         return !has_class(c, kWhiteSpace | kLetter | kNumber);
                                       }))}));
  // White space not followed by a non-space: for "  a" the greedy run takes two spaces, the
  // look-ahead sees "a" and fails, so it backs off to one space and leaves " a" for the letters
  // alternative.
  alternatives.push_back(ref_sequence({ref_plus(white()), ref_not_ahead(ref_class([](char32_t c) {
                                         return !has_class(c, kWhiteSpace);
                                       }))}));
  // Takes what the look-ahead refuses: for "\na" the newline is followed by a letter, and the
  // letters alternative only accepts a space before it.
  alternatives.push_back(ref_plus(white()));
  return ref_alternation(std::move(alternatives));
}

std::string describe_mismatch(const char* matcher, std::string_view text, std::size_t index,
                              const std::vector<RefMatch>& expected, std::size_t start,
                              std::size_t end) {
  std::string message = std::string(matcher) + " differs from its reference at match " +
                        std::to_string(index) + ": got [" + std::to_string(start) + ", " +
                        std::to_string(end) + "), expected ";
  if (index < expected.size()) {
    message += "[" + std::to_string(expected[index].start) + ", " +
               std::to_string(expected[index].end) + ")";
  } else {
    message += "no match";
  }
  message += " in text of " + std::to_string(text.size()) + " bytes: ";
  message.append(text);
  return message;
}

// Walks the matcher's match sequence over `text` and checks it against `expected`.
template <typename NextMatch>
void check_match_sequence(const char* matcher, std::string_view text,
                          const std::vector<RefMatch>& expected, NextMatch next_match) {
  std::size_t pos = 0;
  std::size_t index = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (next_match(text, pos, start, end)) {
    // Besides equal bounds, each match must be non-empty and start no earlier than the search
    // position, so the walk always advances.
    const bool same = index < expected.size() && expected[index].start == start &&
                      expected[index].end == end && end > start && start >= pos;
    if (!same) SORN_FATAL(describe_mismatch(matcher, text, index, expected, start, end));
    pos = end;
    ++index;
  }
  if (index != expected.size()) {
    // A matcher that stops early is reported at the first expected match it missed, with the
    // text's size as both ends of what it got.
    SORN_FATAL(describe_mismatch(matcher, text, index, expected, text.size(), text.size()));
  }
}

std::string reference_sized_text(std::string_view data) {
  // The input is cut before conversion so that the reference's recursion, one level per character,
  // stays bounded.
  return fuzz_text(data.substr(0, kMaxReferenceTextBytes));
}

}  // namespace

std::vector<RefMatch> token_reference_matches(std::string_view text) {
  static const RefNode reference = build_token_reference();
  return ref_match_sequence(reference, text);
}

std::vector<RefMatch> gpt2_reference_matches(std::string_view text) {
  static const RefNode reference = build_gpt2_reference();
  return ref_match_sequence(reference, text);
}

void fuzz_token_matcher(std::string_view data) {
  const std::string text = reference_sized_text(data);
  check_match_sequence(
      "next_token_match", text, token_reference_matches(text),
      [](std::string_view t, std::size_t pos, std::size_t& start, std::size_t& end) {
        // Adapts the TokenMatch result to the start and end out-parameters that next_gpt2_match
        // already takes.
        TokenMatch match;
        if (!next_token_match(t, pos, match)) return false;
        start = match.start;
        end = match.end;
        return true;
      });
}

void fuzz_gpt2_matcher(std::string_view data) {
  const std::string text = reference_sized_text(data);
  check_match_sequence("next_gpt2_match", text, gpt2_reference_matches(text), next_gpt2_match);
}

}  // namespace sorn::fuzz
