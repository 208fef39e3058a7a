#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bpe/regex.h"
#include "matcher_references.h"
#include "matcher_texts.h"

namespace sorn {
namespace {

using Pieces = std::vector<std::string>;

// The texts of the successive matches, each search starting where the previous match ended.
Pieces gpt2_pieces(std::string_view chunk) {
  Pieces pieces;
  std::size_t pos = 0, start = 0, end = 0;
  while (next_gpt2_match(chunk, pos, start, end)) {
    EXPECT_EQ(start, pos) << chunk;  // every position of valid text begins a match
    EXPECT_GT(end, start) << chunk;
    if (end <= pos) break;
    pieces.emplace_back(chunk.substr(start, end - start));
    pos = end;
  }
  return pieces;
}

TEST(Gpt2Regex, CutsPlainText) {
  const struct {
    std::string text;
    Pieces pieces;
  } cases[] = {
      {"", {}},
      {"a   b", {"a", "  ", " b"}},
      {"a \nb", {"a", " ", "\n", "b"}},
      {"hello  ", {"hello", "  "}},
      {"Hello world's", {"Hello", " world", "'s"}},
      {"don't", {"don", "'t"}},
      {"x = 42;", {"x", " =", " 42", ";"}},
      {" ", {" "}},
      {"\n", {"\n"}},
      {" a", {" a"}},
      {"\ta", {"\t", "a"}},  // a single non-space before text stands alone
      {"\n\nb", {"\n", "\n", "b"}},
      {"  \n  x", {"  \n ", " x"}},
      {"a\u00a0b", {"a", "\u00a0", "b"}},  // no-break space is white space, not a joining space
      {"a\u3000\u3000b", {"a", "\u3000", "\u3000", "b"}},
      {"they're we've I'm we'll he'd it's",
       {"they", "'re", " we", "'ve", " I", "'m", " we", "'ll", " he", "'d", " it", "'s"}},
      {"'S 'x '", {"'", "S", " '", "x", " '"}},  // upper case and other letters are no contraction
      {"''s", {"''", "s"}},
      {"'ll'", {"'ll", "'"}},
      {"abc123def", {"abc", "123", "def"}},
      {" 123 \u00bd\u2167", {" 123", " \u00bd\u2167"}},  // fraction and Roman numeral are numbers
      {" ?!. x", {" ?!.", " x"}},
      {"caf\u00e9 \u4e2d\u6587", {"caf\u00e9", " \u4e2d\u6587"}},
      {"e\u0301", {"e", "\u0301"}},          // a combining mark is neither letter nor number
      {" \ue000\ue001", {" \ue000\ue001"}},  // private use joins a punctuation run
      {"\U0001F600\U0001F600 x", {"\U0001F600\U0001F600", " x"}},
      {"a\u200bb", {"a", "\u200b", "b"}},  // zero width space is not white space
      {"a\u0085b", {"a", "\u0085", "b"}},
      {"x\u2028", {"x", "\u2028"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gpt2_pieces(c.text), c.pieces) << c.text;
}

TEST(Gpt2Regex, ChunkEndCountsAsTextEnd) {
  // The same spaces: before text all but the last, at the end of the chunk all of them.
  const std::string text = "hello  world";
  std::size_t start = 0, end = 0;
  ASSERT_TRUE(next_gpt2_match(text, 5, start, end));
  EXPECT_EQ(end, 6u);
  ASSERT_TRUE(next_gpt2_match(std::string_view(text).substr(0, 7), 5, start, end));
  EXPECT_EQ(end, 7u);
  EXPECT_FALSE(next_gpt2_match(text, text.size(), start, end));
}

TEST(Gpt2Regex, TruncatedSequenceAtEndStaysInBounds) {
  const std::string text = "ab\xE2\x82";  // not valid UTF-8
  std::size_t start = 0, end = 0;
  ASSERT_TRUE(next_gpt2_match(text, 2, start, end));
  EXPECT_EQ(end, text.size());
}

TEST(Gpt2Regex, ArbitraryBytesGiveProgressingMatchesInBounds) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 40, '\0');
    for (char& b : bytes)
      b = static_cast<char>(rng() % 4 == 0 ? rng() % 0x80 : 0x80 + rng() % 0x80);
    std::size_t start = 0, end = 0;
    for (std::size_t pos = 0; next_gpt2_match(bytes, pos, start, end); pos = end) {
      ASSERT_EQ(start, pos);
      ASSERT_GT(end, start);
      ASSERT_LE(end, bytes.size());
    }
  }
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<std::size_t> match_ends(std::string_view chunk) {
  std::vector<std::size_t> ends;
  std::size_t pos = 0, start = 0, end = 0;
  while (next_gpt2_match(chunk, pos, start, end) && end > pos) ends.push_back(pos = end);
  return ends;
}

// tests/data/gpt2_pieces.tsv holds random texts and the match ends of a reference regex engine.
TEST(Gpt2Regex, AgreesWithReferenceEngineOnRandomTexts) {
  std::ifstream in(std::string(SORN_TEST_DATA_DIR) + "/gpt2_pieces.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int texts = 0, mismatches = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string text = from_hex(line.substr(0, tab));
    std::vector<std::size_t> expected;
    std::istringstream ends(line.substr(tab + 1));
    for (std::string end; std::getline(ends, end, ',');) expected.push_back(std::stoul(end));
    ++texts;
    if (match_ends(text) != expected && ++mismatches <= 10) ADD_FAILURE() << line;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GE(texts, 1000);
}

// Runs of every length meet block boundaries and the end of the chunk at every offset, with and
// without non-ASCII characters where the fast path has to hand over to the character path.
TEST(Gpt2Regex, AgreesWithReferenceEngineOnRandomRuns) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  test::MatcherTextGenerator generator(13);
  for (int round = 0; round < 5000; ++round) {
    const std::string text = generator.text(200);
    Spans got, expected;
    std::size_t start = 0, end = 0;
    for (std::size_t pos = 0; next_gpt2_match(text, pos, start, end); pos = end) {
      got.emplace_back(start, end);
    }
    for (const auto& r : fuzz::gpt2_reference_matches(text)) expected.emplace_back(r.start, r.end);
    ASSERT_EQ(got, expected) << text;
  }
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans single_match_spans(std::string_view chunk) {
  Spans spans;
  std::size_t start = 0, end = 0;
  for (std::size_t pos = 0; next_gpt2_match(chunk, pos, start, end); pos = end) {
    spans.emplace_back(start, end);
  }
  return spans;
}

Spans window_walk_spans(std::string_view chunk) {
  Spans spans;
  for_each_gpt2_match(chunk, [&spans](std::size_t start, std::size_t end) {
    spans.emplace_back(start, end);
    return true;
  });
  return spans;
}

// The window walk gives what successive single searches give: on ASCII texts whose matches,
// give-backs and contractions meet window edges at every offset, on texts with non-ASCII
// characters where it hands over to single searches, and on arbitrary bytes.
TEST(Gpt2Regex, WindowWalkAgreesWithSingleSearches) {
  test::MatcherTextGenerator generator(15);
  for (int round = 0; round < 6000; ++round) {
    const std::string text = generator.walk_text(round);
    ASSERT_EQ(window_walk_spans(text), single_match_spans(text)) << text;
  }
}

// A visitor that returns false ends the walk there, in a window or in single searches.
TEST(Gpt2Regex, WindowWalkStopsWhenTheVisitorSays) {
  for (const std::string chunk : {"a = b(c) + d", "\u0416\u0416 \u0416 \u0416 \u0416"}) {
    int visits = 0;
    EXPECT_FALSE(
        for_each_gpt2_match(chunk, [&visits](std::size_t, std::size_t) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3) << chunk;
  }
}

}  // namespace
}  // namespace sorn
