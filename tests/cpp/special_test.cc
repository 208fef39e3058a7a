#include "bpe/special.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sorn {
namespace {

using Tokens = absl::flat_hash_map<std::string, std::uint32_t>;

// Every non-overlapping leftmost-longest match as "start-end:id".
std::vector<std::string> all_matches(const SpecialMatcher& m, std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (auto match = next_special_match(m, text, pos)) {
    out.push_back(std::to_string(match->start) + "-" + std::to_string(match->end) + ":" +
                  std::to_string(match->id));
    pos = match->end;
  }
  return out;
}

// The same by brute force: the smallest start, then the longest pattern there.
std::vector<std::string> naive_matches(const Tokens& tokens, std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool found = false;
    for (std::size_t start = pos; start < text.size() && !found; ++start) {
      std::size_t best_length = 0;
      std::uint32_t best_id = 0;
      for (const auto& [content, id] : tokens) {
        if (!content.empty() && content.size() > best_length &&
            text.substr(start, content.size()) == content) {
          best_length = content.size();
          best_id = id;
        }
      }
      if (best_length != 0) {
        out.push_back(std::to_string(start) + "-" + std::to_string(start + best_length) + ":" +
                      std::to_string(best_id));
        pos = start + best_length;
        found = true;
      }
    }
    if (!found) break;
  }
  return out;
}

TEST(SpecialMatcher, LeftmostLongestCases) {
  struct Case {
    Tokens tokens;
    std::string text;
    std::vector<std::string> matches;
  } cases[] = {
      {{{"abc", 1}, {"bcdef", 2}}, "abcdef", {"0-3:1"}},  // leftmost beats longer
      {{{"ab", 1}, {"abc", 2}}, "abcd", {"0-3:2"}},       // longest at one start
      {{{"ab", 1}, {"abc", 2}}, "abab", {"0-2:1", "2-4:1"}},
      {{{"aa", 1}}, "aaaaa", {"0-2:1", "2-4:1"}},  // non-overlapping
      {{{"<|endoftext|>", 7}}, "a<|endoftext|>b<|endoftext|>", {"1-14:7", "15-28:7"}},
      {{{"<|end|>", 7}}, "<|en<|end|>", {"4-11:7"}},
      {{{"b", 1}, {"abcd", 2}}, "abcx", {"1-2:1"}},  // a longer pattern that fails to finish
      {{{"bc", 1}, {"abcd", 2}}, "abcd", {"0-4:2"}},
      {{{"x", 1}}, "", {}},
      {{{"x", 1}}, "yyy", {}},
      {{{"\xC3\xA9", 3}, {"\xC3", 4}}, "caf\xC3\xA9 \xC3", {"3-5:3", "6-7:4"}},
      {{{"A", 1}}, "aA", {"1-2:1"}},  // bytes compare exactly
      {{{"", 9}}, "abc", {}},         // an empty content never matches
      {{{"", 9}, {"b", 2}}, "abc", {"1-2:2"}},
  };
  for (const auto& c : cases) {
    auto matcher = build_special_matcher(c.tokens);
    ASSERT_NE(matcher, nullptr);
    EXPECT_EQ(all_matches(*matcher, c.text), c.matches) << c.text;
  }
  EXPECT_EQ(build_special_matcher({}), nullptr);
}

TEST(SpecialMatcher, SearchStartsAtPosition) {
  auto matcher = build_special_matcher({{"ab", 1}});
  auto match = next_special_match(*matcher, "abxab", 1);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->start, 3u);
  EXPECT_FALSE(next_special_match(*matcher, "abxab", 4).has_value());
  EXPECT_FALSE(next_special_match(*matcher, "abxab", 5).has_value());
}

TEST(SpecialMatcher, PatternOrderIsLengthThenBytes) {
  std::vector<std::pair<std::string, std::uint32_t>> tokens = {
      {"b", 1}, {"ab", 2}, {"ba", 3}, {"abc", 4}, {"\xFF", 5}, {"", 6}, {"a", 7}};
  sort_added_tokens_for_matcher(tokens);
  std::vector<std::string> order;
  for (const auto& t : tokens) order.push_back(t.first);
  EXPECT_EQ(order, (std::vector<std::string>{"abc", "ab", "ba", "a", "b", "\xFF", ""}));
  auto matcher = build_special_matcher({{"ab", 1}, {"abc", 2}, {"b", 3}, {"ba", 4}});
  EXPECT_EQ(matcher->ids, (std::vector<std::uint32_t>{2, 1, 4, 3}));
}

TEST(SpecialMatcher, AgreesWithBruteForceOnRandomPatterns) {
  std::mt19937 rng(1234);
  auto random_string = [&](std::size_t max_length, int alphabet) {
    std::string s(rng() % (max_length + 1), 'a');
    for (char& c : s) c = static_cast<char>('a' + rng() % alphabet);
    return s;
  };
  for (int round = 0; round < 500; ++round) {
    const int alphabet = 2 + round % 3;
    Tokens tokens;
    const int count = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < count; ++i)
      tokens[random_string(5, alphabet)] = static_cast<std::uint32_t>(i);
    const std::string text = random_string(40, alphabet);
    auto matcher = build_special_matcher(tokens);
    ASSERT_EQ(all_matches(*matcher, text), naive_matches(tokens, text)) << text;
  }
}

TEST(SpecialMatcher, HundredThousandPatterns) {
  Tokens tokens;
  for (std::uint32_t i = 0; i < 100000; ++i) tokens["<tok" + std::to_string(i) + ">"] = i + 1000;
  auto matcher = build_special_matcher(tokens);
  ASSERT_NE(matcher, nullptr);
  EXPECT_EQ(matcher->ids.size(), 100000u);
  EXPECT_EQ(all_matches(*matcher, "x<tok99999>y<tok5><tok12"),
            (std::vector<std::string>{"1-11:100999", "12-18:1005"}));
}

}  // namespace
}  // namespace sorn
