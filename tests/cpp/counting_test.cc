/*
 * Tests count_tokens_into, which adds one count per matched token to a TokenCounts map and, when
 * the weight is positive, adds that weight to a TokenBoosts entry for each sub-word of an
 * identifier. A sub-word equal to the whole token gets no credit. Tokens longer than the limit are
 * skipped together with their credits. Both maps keep what they already held and are added to. The
 * last two tests check exact totals over large texts and maps that are reused.
 */
#include "core/counting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "core/identifier.h"

namespace sorn {
namespace {

using Counts = std::map<std::string, std::uint64_t>;
using Credits = std::map<std::string, double>;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest 64-bit value works as no length limit at all.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// Copying into ordered maps lets the tests compare results without depending on hash iteration
// order.
Counts sorted(const TokenCounts& counts) { return Counts(counts.begin(), counts.end()); }
Credits sorted(const TokenBoosts& boosts) { return Credits(boosts.begin(), boosts.end()); }

struct CountCase {
  const char* text;
  double boost_weight;
  std::uint64_t max_token_len;
  Counts counts;
  Credits credits;
};

// Fresh maps on each call, so the expected maps must hold the whole result and not just what the
// call adds.
void expect_counts(const CountCase& c) {
  TokenCounts counts;
  TokenBoosts boosts;
  count_tokens_into(c.text, counts, boosts, c.boost_weight, c.max_token_len);
  EXPECT_EQ(sorted(counts), c.counts) << c.text;
  EXPECT_EQ(sorted(boosts), c.credits) << c.text;
}

// At weight 0.5, "fooBar = foo_bar2" credits foo twice (0.5 + 0.5 = 1.0) and Bar, bar and 2 once
// each. "foo" and "x" alone get nothing, since their only sub-word is the whole token, and "=" is
// no identifier.
TEST(CountTokens, CountsEveryMatchAndCreditsIdentifierSubWords) {
  const CountCase cases[] = {
      {"", 1.0, 64, {}, {}},
      {" \t\n  ", 1.0, 64, {}, {}},
      {"fooBar = foo_bar2",
       0.5,
       64,
       {{"fooBar", 1}, {"=", 1}, {"foo_bar2", 1}},
       {{"foo", 1.0}, {"Bar", 0.5}, {"bar", 0.5}, {"2", 0.5}}},
      {"fooBar fooBar", 0.25, 64, {{"fooBar", 2}}, {{"foo", 0.5}, {"Bar", 0.5}}},
      {"foo Foo FOO x", 1.0, 64, {{"foo", 1}, {"Foo", 1}, {"FOO", 1}, {"x", 1}}, {}},
      {"_foo __", 1.0, 64, {{"_foo", 1}, {"__", 1}}, {{"foo", 1.0}}},
      {"XMLParser", 1.0, 64, {{"XMLParser", 1}}, {{"XML", 1.0}, {"Parser", 1.0}}},
      {"foo_foo", 0.5, 64, {{"foo_foo", 1}}, {{"foo", 1.0}}},
      {"foo-bar 9lives fooé -> (",
       1.0,
       64,
       {{"foo-bar", 1}, {"9lives", 1}, {"fooé", 1}, {"->", 1}, {"(", 1}},
       {}},
      {"fooBar", kInf, 64, {{"fooBar", 1}}, {{"foo", kInf}, {"Bar", kInf}}},
  };
  for (const auto& c : cases) expect_counts(c);
}

// The limit counts code points, not bytes: ééé is six bytes but three code points, so it passes at
// 3 and fails at 2. The family emoji is five code points (three emoji, two joiners). A skipped
// token also drops its credits, as foo_bar2 does at limit 6.
TEST(CountTokens, SkipsMatchesLongerThanTheLimit) {
  const CountCase cases[] = {
      {"fooBar = foo_bar2", 0.5, 6, {{"fooBar", 1}, {"=", 1}}, {{"foo", 0.5}, {"Bar", 0.5}}},
      {"fooBar x", 1.0, 5, {{"x", 1}}, {}},
      {"a bb ccc", 1.0, 0, {}, {}},
      {"ééé", 1.0, 3, {{"ééé", 1}}, {}},
      {"ééé", 1.0, 2, {}, {}},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467",
       1.0,
       5,
       {{"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}},
       {}},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1.0, 4, {}, {}},
      {"averyveryverylongIdentifierName",
       1.0,
       kNoLimit,
       {{"averyveryverylongIdentifierName", 1}},
       {{"averyveryverylong", 1.0}, {"Identifier", 1.0}, {"Name", 1.0}}},
  };
  for (const auto& c : cases) expect_counts(c);
}

// Zero, negative zero, negative, NaN and negative infinity all give no credit and leave no zero
// entries, but counts are unchanged.
TEST(CountTokens, GivesNoCreditUnlessTheWeightIsPositive) {
  for (double weight : {0.0, -0.0, -1.0, kNan, -kInf}) {
    expect_counts({"fooBar foo_bar", weight, 64, {{"fooBar", 1}, {"foo_bar", 1}}, {}});
  }
}

TEST(CountTokens, AddsToTheEntriesAlreadyThere) {
  TokenCounts counts = {{"fooBar", 5}, {"other", 1}};
  TokenBoosts boosts = {{"foo", 0.25}};
  count_tokens_into("fooBar", counts, boosts, 0.5, 64);
  count_tokens_into("fooBar", counts, boosts, 0.5, 64);
  // Earlier values are kept and added to: 5 + 1 + 1 = 7, and foo gets 0.25 + 0.5 + 0.5 = 1.25.
  EXPECT_EQ(sorted(counts), (Counts{{"fooBar", 7}, {"other", 1}}));
  EXPECT_EQ(sorted(boosts), (Credits{{"foo", 1.25}, {"Bar", 1.0}}));
}

// Many distinct short tokens that share prefixes and suffixes, enough to make the map grow
// several times within one call, counted into fresh and reused maps.
TEST(CountTokens, CountsManyLookAlikeTokensExactly) {
  std::mt19937 random(5);
  std::string text;
  Counts expected;
  for (int i = 0; i < 60000; ++i) {
    std::string token(1 + random() % 20, 'a');
    for (char& byte : token) byte = "ab"[random() % 2];
    text += token + (i % 9 == 0 ? "\n" : " ");
    ++expected[token];
  }
  TokenCounts other;
  TokenBoosts boosts;
  // The small map other is counted before and between the large calls, so entries from one map
  // cannot leak into another.
  count_tokens_into("ab ba", other, boosts, 0.0, 64);
  TokenCounts counts;
  count_tokens_into(text, counts, boosts, 0.0, 64);
  EXPECT_EQ(sorted(counts), expected);
  count_tokens_into("ab ba", other, boosts, 0.0, 64);
  EXPECT_EQ(sorted(other), (Counts{{"ab", 2}, {"ba", 2}}));
  count_tokens_into(text, counts, boosts, 0.0, 64);
  // The same text counted twice into the same map must exactly double every count.
  for (auto& [token, count] : expected) count *= 2;
  EXPECT_EQ(sorted(counts), expected);
}

// Credits added one occurrence at a time, in text order, starting from the values already there.
TEST(CountTokens, SumsCreditsExactlyAsOneAdditionPerOccurrence) {
  const std::string identifiers[] = {
      "fooBar", "foo_bar", "barFoo", "XMLFoo", "foo_foo", "x1", "a_very_long_identifier_with_foo"};
  std::mt19937 random(9);
  std::string text;
  // Expected credits add 0.1 once per sub-word, in text order, starting from 0.7. Exact
  // floating-point equality then needs the function to add the same way, not to multiply a count
  // by the weight.
  Credits expected = {{"foo", 0.7}};
  for (int i = 0; i < 20000; ++i) {
    const std::string& token = identifiers[random() % std::size(identifiers)];
    text += token + " ";
    for (const std::string& sub_word : split_identifier(token)) {
      if (sub_word != token) expected[sub_word] += 0.1;
    }
  }
  TokenCounts counts;
  TokenBoosts boosts = {{"foo", 0.7}};
  count_tokens_into(text, counts, boosts, 0.1, 64);
  EXPECT_EQ(sorted(boosts), expected);
}

}  // namespace
}  // namespace sorn
