#include "core/tokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "matcher_references.h"
#include "matcher_texts.h"

namespace sorn {
namespace {

using Tokens = std::vector<std::string>;

struct Case {
  std::string text;
  Tokens tokens;
};

template <std::size_t N>
void expect_all(const Case (&cases)[N]) {
  for (const auto& c : cases) EXPECT_EQ(iter_token_strings(c.text), c.tokens) << c.text;
}

TEST(TokenPattern, WordsWithInnerHyphens) {
  const Case cases[] = {
      {"foo_bar-baz == 3.14", {"foo_bar-baz", "==", "3", ".", "14"}},
      {"i-1", {"i-1"}},
      {"x-=1", {"x", "-=", "1"}},
      {"a->b", {"a", "->", "b"}},
      {"a--b", {"a--b"}},
      {"x--", {"x", "-", "-"}},
      {"-5", {"-", "5"}},
      {"1e-5", {"1e-5"}},
      {"a_-_b", {"a_-_b"}},
      {"a-", {"a", "-"}},
      {"_", {"_"}},
      {"caf\u00e9-cr\u00e8me", {"caf\u00e9-cr\u00e8me"}},
      {"\u4e2d\u6587-\u0645\u0631\u062d\u0628\u0627",
       {"\u4e2d\u6587-\u0645\u0631\u062d\u0628\u0627"}},
      {"x\u00b2", {"x\u00b2"}},            // superscript digit is a number
      {"\u2167\u00bd", {"\u2167\u00bd"}},  // Roman numeral and fraction are numbers
      {"a\uff3fb", {"a", "b"}},            // fullwidth low line is no word unit
  };
  expect_all(cases);
}

TEST(TokenPattern, OperatorsTriedInOrder) {
  const Case cases[] = {
      {"a...b..c", {"a", "...", "b", "..", "c"}},
      {"....", {"...", "."}},
      {"<<=", {"<<", "="}},
      {"===", {"==", "="}},
      {"!==", {"!=", "="}},
      {"**=", {"*", "*="}},
      {"++", {"+", "+"}},
      {"!= == <= >= << >> += -= *= /= %= && || -> => :: := ... ..",
       {"!=", "==", "<=", ">=", "<<", ">>", "+=", "-=", "*=", "/=", "%=", "&&", "||", "->", "=>",
        "::", ":=", "...", ".."}},
      {"=<", {"=", "<"}},
      {"&|", {"&", "|"}},
      {"=", {"="}},
      {"a::b", {"a", "::", "b"}},
  };
  expect_all(cases);
}

TEST(TokenPattern, SingleCharacters) {
  const Case cases[] = {
      {"a+b;", {"a", "+", "b", ";"}},
      {"f(x, y)", {"f", "(", "x", ",", "y", ")"}},
      {"$var", {"$", "var"}},
      {"a\u200bb", {"a", "\u200b", "b"}},      // zero width space is not white space
      {"\ue000\ue001", {"\ue000", "\ue001"}},  // private use
      {std::string("a\0b", 3), {"a", std::string(1, '\0'), "b"}},
      {"\x1f\x7f", {"\x1f", "\x7f"}},
      {"\ufeff\u00ab", {"\ufeff", "\u00ab"}},
  };
  expect_all(cases);
}

TEST(TokenPattern, GapCharacters) {
  const Case cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"\u0085\u00a0\u2028\u3000\v\f\r", {}},  // all white space
      {"e\u0301t", {"e", "t"}},                // combining accent lies in a gap
      {"a\u200db", {"a", "b"}},                // joiner outside an emoji chain
      {"a\u200cb", {"a", "b"}},
      {"x\u203fy", {"x", "y"}},  // connector punctuation other than "_"
      {"\u24b6b", {"b"}},        // Alphabetic but not a letter
      {"\ufe0f\u20e3", {}},      // modifiers with no emoji before them
  };
  expect_all(cases);
}

TEST(TokenPattern, EmojiRuns) {
  const Case cases[] = {
      {"\U0001F44D\U0001F3FD\U0001F44D", {"\U0001F44D\U0001F3FD\U0001F44D"}},
      {"\U0001F468\u200d\U0001F469\u200d\U0001F467",
       {"\U0001F468\u200d\U0001F469\u200d\U0001F467"}},
      {"\u00a9\ufe0f", {"\u00a9\ufe0f"}},
      // A joiner after a modifier ends the run and lies in a gap.
      {"\U0001F469\U0001F3FD\u200d\U0001F4BB", {"\U0001F469\U0001F3FD", "\U0001F4BB"}},
      {"1\ufe0f\u20e3", {"1"}},      // keycap: the digit is a word
      {"\u2139x", {"\u2139", "x"}},  // emoji first, though also a letter
      {"\u2139\u2139", {"\u2139\u2139"}},
      {"\U0001F600\u200d", {"\U0001F600"}},  // trailing joiner is not taken
      {"\U0001F600\u200dx", {"\U0001F600", "x"}},
      {"\U0001F600\ufe0f\u20e3\U0001F3FB!", {"\U0001F600\ufe0f\u20e3\U0001F3FB", "!"}},
      {"\U0001F600\u200d\U0001F3FB\u200d\U0001F600",
       {"\U0001F600\u200d\U0001F3FB\u200d\U0001F600"}},
      {"\U0001F1FA\U0001F1F8 \U0001F600", {"\U0001F1FA\U0001F1F8", "\U0001F600"}},
      {"\U0001F3FB", {"\U0001F3FB"}},  // a lone skin tone is an emoji itself
      {"a\U0001F600b", {"a", "\U0001F600", "b"}},
  };
  expect_all(cases);
}

TEST(TokenPattern, MatchesReportByteSpansFromPosition) {
  const std::string text = "  ab \u00e9+= ";
  struct Step {
    std::size_t pos, start, end;
  } steps[] = {{0, 2, 4}, {4, 5, 7}, {3, 3, 4}, {7, 7, 9}, {9, 0, 0}, {10, 0, 0}};
  for (const auto& s : steps) {
    TokenMatch m;
    const bool found = next_token_match(text, s.pos, m);
    EXPECT_EQ(found, s.start != s.end) << s.pos;
    if (found) {
      EXPECT_EQ(m.start, s.start) << s.pos;
      EXPECT_EQ(m.end, s.end) << s.pos;
    }
  }
}

TEST(TokenPattern, TruncatedSequenceAtEndStaysInBounds) {
  // Not valid UTF-8; the scanner must still stop at the end of the text.
  const std::string text = "ab\xF0\x9F";
  TokenMatch m;
  ASSERT_TRUE(next_token_match(text, 2, m));
  EXPECT_EQ(m.start, 2u);
  EXPECT_EQ(m.end, 4u);
}

TEST(TokenPattern, ArbitraryBytesGiveProgressingMatchesInBounds) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 40, '\0');
    for (char& b : bytes)
      b = static_cast<char>(rng() % 4 == 0 ? rng() % 0x80 : 0x80 + rng() % 0x80);
    TokenMatch m;
    for (std::size_t pos = 0; next_token_match(bytes, pos, m); pos = m.end) {
      ASSERT_GE(m.start, pos);
      ASSERT_GT(m.end, m.start);
      ASSERT_LE(m.end, bytes.size());
    }
  }
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Runs of every length meet block boundaries and the end of the text at every offset, with and
// without non-ASCII characters where the fast path has to hand over to the character path.
TEST(TokenPattern, AgreesWithReferenceEngineOnRandomRuns) {
  test::MatcherTextGenerator generator(12);
  for (int round = 0; round < 5000; ++round) {
    const std::string text = generator.text(200);
    Spans got, expected;
    TokenMatch m;
    for (std::size_t pos = 0; next_token_match(text, pos, m); pos = m.end) {
      got.emplace_back(m.start, m.end);
    }
    for (const auto& r : fuzz::token_reference_matches(text)) expected.emplace_back(r.start, r.end);
    ASSERT_EQ(got, expected) << text;
  }
}

Spans single_match_spans(std::string_view text) {
  Spans spans;
  TokenMatch m;
  for (std::size_t pos = 0; next_token_match(text, pos, m); pos = m.end)
    spans.emplace_back(m.start, m.end);
  return spans;
}

Spans window_walk_spans(std::string_view text) {
  Spans spans;
  for_each_token_match(text, [&spans](const TokenMatch& m) {
    spans.emplace_back(m.start, m.end);
    return true;
  });
  return spans;
}

// The window walk gives what successive single searches give: on ASCII texts whose matches meet
// window edges at every offset, on texts with non-ASCII characters where it hands over to single
// searches, and on arbitrary bytes.
TEST(TokenPattern, WindowWalkAgreesWithSingleSearches) {
  test::MatcherTextGenerator generator(14);
  for (int round = 0; round < 6000; ++round) {
    const std::string text = generator.walk_text(round);
    ASSERT_EQ(window_walk_spans(text), single_match_spans(text)) << text;
  }
}

// A visitor that returns false ends the walk there, in a window or in single searches.
TEST(TokenPattern, WindowWalkStopsWhenTheVisitorSays) {
  for (const std::string text : {"a = b(c) + d", "\u0416\u0416 \u0416 \u0416 \u0416"}) {
    int visits = 0;
    EXPECT_FALSE(for_each_token_match(text, [&visits](const TokenMatch&) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3) << text;
  }
}

}  // namespace
}  // namespace sorn
