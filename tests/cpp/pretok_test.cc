/*
 * Tests the substitution of words by private-use (PUA) characters before tokenizing, and its
 * reverse. pretokenize_to_string gives the substituted text and sorn_split_text gives the pieces
 * it is cut into; each case checks both. Identifiers are cut into sub-words at case changes,
 * digits and underscores, and each sub-word is looked up in the map, but a whole token found in
 * the map is taken before any cut. The random test requires the pieces to join to the string and
 * the reverse to restore the input.
 */
#include "core/pretok.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"

namespace sorn {
namespace {

using Pieces = std::vector<std::string>;

struct SubstitutionCase {
  std::string text;
  std::string substituted;  // pretokenize_to_string
  Pieces pieces;            // sorn_split_text
};

void expect_substitutions(const WordToPuaMap& map, const std::vector<SubstitutionCase>& cases) {
  for (const auto& c : cases) {
    // Both functions get the same text and map; the text is printed with any failure.
    EXPECT_EQ(pretokenize_to_string(c.text, map), c.substituted) << c.text;
    EXPECT_EQ(sorn_split_text(c.text, map), c.pieces) << c.text;
  }
}

// get as U+E000, init as U+E001 and the operator "->" as U+E002.
WordToPuaMap small_map() { return {{"get", U'\uE000'}, {"init", U'\uE001'}, {"->", U'\uE002'}}; }

TEST(PuaSubstitution, IdentifiersAreRebuiltFromTheirSubWords) {
  // Only sub-words are looked up, never substrings: get inside target or getter stays. XMLget is
  // cut before the last capital of the capital run, which leaves Lget, not get. GetValue stays
  // because lookups are case sensitive. A run made only of underscores stays one piece, while
  // underscores between words are one piece each.
  expect_substitutions(small_map(),
                       {
                           {"x = getValue(a_b)",
                            "x = \uE000Value(a_b)",
                            {"x", " ", "=", " ", "\uE000", "Value", "(", "a", "_", "b", ")"}},
                           {"__init__", "__\uE001__", {"_", "_", "\uE001", "_", "_"}},
                           {"___", "___", {"___"}},
                           {"_", "_", {"_"}},
                           {"a__b", "a__b", {"a", "_", "_", "b"}},
                           {"utf8_decode", "utf8_decode", {"utf", "8", "_", "decode"}},
                           {"get_", "\uE000_", {"\uE000", "_"}},
                           {"_get", "_\uE000", {"_", "\uE000"}},
                           {"get2", "\uE0002", {"\uE000", "2"}},
                           {"XMLget", "XMLget", {"XM", "Lget"}},
                           {"target", "target", {"target"}},
                           {"getter", "getter", {"getter"}},
                           {"GetValue", "GetValue", {"Get", "Value"}},
                           {"getInit", "\uE000Init", {"\uE000", "Init"}},
                           {"get_init", "\uE000_\uE001", {"\uE000", "_", "\uE001"}},
                       });
}

TEST(PuaSubstitution, TokensThatAreNotIdentifiersStayWhole) {
  // Hyphenated, digit-led and non-ASCII tokens are not identifiers, so get is not found inside
  // them. In -->, the operator -> is found after the first hyphen.
  expect_substitutions(small_map(), {
                                        {"a->b", "a\uE002b", {"a", "\uE002", "b"}},
                                        {"get-value", "get-value", {"get-value"}},
                                        {"9get", "9get", {"9get"}},
                                        {"caf\u00E9", "caf\u00E9", {"caf\u00E9"}},
                                        {"get\u00E9", "get\u00E9", {"get\u00E9"}},
                                        {"-->", "-\uE002", {"-", "\uE002"}},
                                    });
}

TEST(PuaSubstitution, GapsAndTailAreCopiedAsOnePieceEach) {
  expect_substitutions(
      small_map(),
      {
          {"", "", {}},
          {"  \n", "  \n", {"  \n"}},
          {" get\t\n init ", " \uE000\t\n \uE001 ", {" ", "\uE000", "\t\n ", "\uE001", " "}},
          {"e\u0301", "e\u0301", {"e", "\u0301"}},
          {"get\u0301get", "\uE000\u0301\uE000", {"\uE000", "\u0301", "\uE000"}},
          {"get\u00A0\u3000init", "\uE000\u00A0\u3000\uE001", {"\uE000", "\u00A0\u3000", "\uE001"}},
          {"\uE000 get", "\uE000 \uE000", {"\uE000", " ", "\uE000"}},
      });
}

TEST(PuaSubstitution, WholeTokenComesBeforeItsSubWords) {
  WordToPuaMap map = small_map();
  map.emplace("getValue", U'\uE003');
  map.emplace("get_value", U'\uE004');
  map.emplace("get-value", U'\uE005');
  map.emplace("..", U'\uE006');
  map.emplace("(", U'\uE007');
  map.emplace("\U0001F44D", U'\uE008');
  map.emplace("\uE000", U'\uE009');
  // The whole token is looked up first: getValue and get_value map whole. getValue_get and
  // my_get_value are not in the map, so they are cut into sub-words, and get_value is no longer a
  // unit inside them. The token ... stays although .. is mapped. Two thumbs-up in a row form one
  // token that is neither mapped nor cut, and a PUA character in the input is itself a token that
  // can be mapped.
  expect_substitutions(
      map, {
               {"getValue", "\uE003", {"\uE003"}},
               {"getValue_get", "\uE000Value_\uE000", {"\uE000", "Value", "_", "\uE000"}},
               {"get_value", "\uE004", {"\uE004"}},
               {"my_get_value", "my_\uE000_value", {"my", "_", "\uE000", "_", "value"}},
               {"get-value", "\uE005", {"\uE005"}},
               {"a..b", "a\uE006b", {"a", "\uE006", "b"}},
               {"...", "...", {"..."}},
               {"f(x)", "f\uE007x)", {"f", "\uE007", "x", ")"}},
               {"\U0001F44D!", "\uE008!", {"\uE008", "!"}},
               {"\U0001F44D\U0001F44D", "\U0001F44D\U0001F44D", {"\U0001F44D\U0001F44D"}},
               {"\uE000", "\uE009", {"\uE009"}},
           });
}

TEST(PuaSubstitution, EmptyMapChangesNothingButStillSplitsIdentifiers) {
  // With no map every lookup fails, but identifiers are still cut into their sub-word pieces.
  expect_substitutions({}, {
                               {"getValue", "getValue", {"get", "Value"}},
                               {"x = __init__()",
                                "x = __init__()",
                                {"x", " ", "=", " ", "_", "_", "init", "_", "_", "(", ")"}},
                           });
}

TEST(PuaSubstitution, AnyMappedCharacterIsEmittedWhateverItsLength) {
  const WordToPuaMap map = {
      {"foo", U'x'},   {"get", U'\U000F0000'}, {"init", U'\u00E9'},
      {"", U'\uE000'}, {"a b", U'\uE001'},
  };
  // Mapped characters need not be PUA or of one UTF-8 length: x is one byte, é is two and the
  // plane-15 character is four. The empty word and a b never match, because no token is empty and
  // a b is three tokens.
  expect_substitutions(map, {
                                {"foo bar", "x bar", {"x", " ", "bar"}},
                                {"getFoo", "\U000F0000Foo", {"\U000F0000", "Foo"}},
                                {"init_foo", "\u00E9_x", {"\u00E9", "_", "x"}},
                                {"a b", "a b", {"a", " ", "b"}},
                                {" ", " ", {" "}},
                            });
  // The reverse turns back only PUA characters, so x stays even though it is a key of the map.
  EXPECT_EQ(reverse_pua_substitute("x bar", {{U'x', "foo"}}), "x bar");
}

struct ReverseCase {
  std::string text;
  std::string restored;
};

TEST(ReversePuaSubstitution, TurnsKnownPuaCharactersBack) {
  // The entries at the ends of each PUA range are turned back, the entries beyond the ranges must
  // be ignored, and the character mapped to the empty word is deleted.
  const PuaToWordMap map = {
      {U'\uE000', "get"},     {U'\U000F0000', "value"}, {U'\uE002', ""},
      {U'x', "foo"},          {U'\uF8FF', "last"},      {U'\U000FFFFD', "p15"},
      {U'\U0010FFFD', "p16"}, {U'\uF900', "no"},        {U'\U000FFFFE', "no"},
      {U'\U000FFFFF', "no"},  {U'\U0010FFFE', "no"},    {U'\U0010FFFF', "no"},
  };
  const ReverseCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\uE000b", "agetb"},
      {"\uE000\U000F0000", "getvalue"},
      {"\uE001 \uE000", "\uE001 get"},
      {"a\uE002b", "ab"},
      {"x marks", "x marks"},
      {"\uF8FF\U000FFFFD\U0010FFFD", "lastp15p16"},
      {"\uF900\U000FFFFE\U000FFFFF\U0010FFFE\U0010FFFF",
       "\uF900\U000FFFFE\U000FFFFF\U0010FFFE\U0010FFFF"},
      {"caf\u00E9 \uE000 \U0001F44D", "caf\u00E9 get \U0001F44D"},
  };
  for (const auto& c : cases) EXPECT_EQ(reverse_pua_substitute(c.text, map), c.restored) << c.text;
}

TEST(ReversePuaSubstitution, InsertedWordsAreNotScannedAgain) {
  const PuaToWordMap map = {{U'\uE000', "\uE001"}, {U'\uE001', "never"}};
  // There is one pass only: the character a word turns into is not looked up again.
  EXPECT_EQ(reverse_pua_substitute("\uE000", map), "\uE001");
}

TEST(ReversePuaSubstitution, EmptyMapLeavesPuaCharactersInPlace) {
  EXPECT_EQ(reverse_pua_substitute("a\uE000b", {}), "a\uE000b");
}

TEST(IsPuaCodePoint, CoversTheThreeRangesExactly) {
  // Both ends of each of the three ranges: E000 to F8FF, F0000 to FFFFD and 100000 to 10FFFD.
  for (char32_t cp : {0xE000u, 0xF8FFu, 0xF0000u, 0xFFFFDu, 0x100000u, 0x10FFFDu}) {
    EXPECT_TRUE(is_pua_code_point(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
  // Just outside each end, plus the last two code points of planes 15 and 16, which lie past the
  // ranges.
  for (char32_t cp : {0u, 0xDFFFu, 0xF900u, 0xEFFFFu, 0xFFFFEu, 0xFFFFFu, 0x10FFFEu, 0x10FFFFu}) {
    EXPECT_FALSE(is_pua_code_point(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
}

// Random texts made of code-like fragments, PUA characters excluded.
std::string random_code_text(std::mt19937& rng) {
  static const std::vector<std::string> fragments = {
      "get",        "Value",      "init",
      "_",          "__",         "XMLParser",
      "utf8",       "x86_64",     "a",
      "GET",        "set",        "9",
      "0x1F",       " ",          "  ",
      "\n",         "\t",         "(",
      ")",          "->",         "::",
      "..",         "...",        "=",
      "==",         "-",          "+=",
      ".",          ",",          ";",
      "\"",         "caf\u00E9",  "\u65E5\u672C",
      "\u0301",     "\u00A0",     "\u200D",
      "\U0001F44D", "\U0001F3FD", "\uFE0F",
      "#",          "$",          "get_value",
      "a-b",        "foo",
  };
  std::string text;
  // Zero to 29 fragments, so empty texts come up too.
  int count = rng() % 30;
  for (int i = 0; i < count; ++i) text += fragments[rng() % fragments.size()];
  return text;
}

// Both maps of one mapping whose characters are all PUA characters.
struct PuaMapping {
  WordToPuaMap word_to_pua;
  PuaToWordMap pua_to_word;
};

PuaMapping random_mapping(std::mt19937& rng) {
  static const std::vector<std::string> words = {
      "get",        "Value", "init", "set", "XML", "Parser", "8",         "86",
      "64",         "->",    "::",   "(",   "foo", "a-b",    "get_value", "caf\u00E9",
      "\U0001F44D", "=",     "utf",  "x",   "GET", ".."};
  // Characters at both ends of the three PUA ranges, and more from the first.
  std::vector<char32_t> characters = {U'\uE000',     U'\uE001',     U'\uF8FE',     U'\uF8FF',
                                      U'\U000F0000', U'\U000F0001', U'\U000FFFFC', U'\U000FFFFD',
                                      U'\U00100000', U'\U00100001', U'\U0010FFFC', U'\U0010FFFD'};
  for (char32_t cp = U'\uE100'; cp < U'\uE110'; ++cp) characters.push_back(cp);
  // Shuffled, so each round pairs the words with different characters, the range ends included.
  std::shuffle(characters.begin(), characters.end(), rng);
  PuaMapping mapping;
  // Each of the 22 words is kept with odds of one in two and paired with the character at its own
  // index among the 28, so no character serves two words and the two maps are inverses of each
  // other.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (rng() % 2) continue;
    mapping.word_to_pua.emplace(words[i], characters[i]);
    mapping.pua_to_word.emplace(characters[i], words[i]);
  }
  return mapping;
}

TEST(PuaSubstitution, PiecesJoinToTheStringFormAndReverseRestoresTheText) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_code_text(rng);
    const PuaMapping mapping = random_mapping(rng);
    const std::string substituted = pretokenize_to_string(text, mapping.word_to_pua);
    const Pieces pieces = sorn_split_text(text, mapping.word_to_pua);
    // The pieces cover the substituted text with no gap or overlap, and none of them is empty.
    ASSERT_EQ(absl::StrJoin(pieces, ""), substituted) << text;
    for (const auto& piece : pieces) ASSERT_FALSE(piece.empty()) << text;
    // Restoring works because the text holds no PUA character and every mapped character is
    // distinct.
    ASSERT_EQ(reverse_pua_substitute(substituted, mapping.pua_to_word), text) << text;
  }
}

}  // namespace
}  // namespace sorn
