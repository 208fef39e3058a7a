#include "support/unicode_class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sorn {
namespace {

// Reads one property file of tools/unicode-16.0 into a membership table over all code points.
std::vector<bool> read_property(const std::string& name) {
  std::vector<bool> member(0x110000, false);
  std::ifstream in(std::string(SORN_TOOLS_DIR) + "/unicode-16.0/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const auto dots = line.find("..");
    const unsigned long first = std::stoul(line.substr(0, dots), nullptr, 16);
    const unsigned long last =
        dots == std::string::npos ? first : std::stoul(line.substr(dots + 2), nullptr, 16);
    for (unsigned long cp = first; cp <= last; ++cp) member[cp] = true;
  }
  return member;
}

// The expected class set of every code point, built from the data files.
std::vector<std::uint8_t> expected_classes() {
  const struct {
    std::uint8_t bit;
    std::vector<std::string> files;
  } sources[] = {
      {kLetter, {"Letter.txt"}},
      {kNumber, {"Number.txt"}},
      {kWhiteSpace, {"White_Space.txt"}},
      {kWordChar,
       {"Alphabetic.txt", "Mark.txt", "Decimal_Number.txt", "Connector_Punctuation.txt",
        "Join_Control.txt"}},
      {kEmoji, {"Emoji_Presentation.txt", "Extended_Pictographic.txt"}},
      {kEmojiModifier, {"Emoji_Modifier.txt"}},
  };
  std::vector<std::uint8_t> classes(0x110000, 0);
  for (const auto& source : sources) {
    for (const auto& file : source.files) {
      const auto member = read_property(file);
      for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (member[cp]) classes[cp] |= source.bit;
      }
    }
  }
  return classes;
}

TEST(UnicodeClass, MatchesDataFilesForEveryCodePoint) {
  const auto expected = expected_classes();
  int mismatches = 0;
  for (char32_t cp = 0; cp < 0x110000 && mismatches < 20; ++cp) {
    if (char_class(cp) != expected[cp]) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << ": got "
                    << int(char_class(cp)) << ", want " << int(expected[cp]);
    }
  }
}

TEST(UnicodeClass, KnownCodePoints) {
  const struct {
    char32_t cp;
    std::uint8_t classes;
  } cases[] = {
      {U'a', kLetter | kWordChar},
      {U'7', kNumber | kWordChar},
      {U'_', kWordChar},
      {U' ', kWhiteSpace},
      {U'\n', kWhiteSpace},
      {U'-', 0},
      {U'\0', 0},
      {U'\u0085', kWhiteSpace},  // NEXT LINE
      {U'\u00A0', kWhiteSpace},  // NO-BREAK SPACE
      {U'\u2028', kWhiteSpace},  // LINE SEPARATOR
      {U'\u3000', kWhiteSpace},  // IDEOGRAPHIC SPACE
      {U'\u200B', 0},            // ZERO WIDTH SPACE is not white space
      {U'\u200D', kWordChar},    // joiner
      {U'\u00B2', kNumber},      // superscript two: No, not Nd
      {U'\u0301', kWordChar},    // combining acute accent
      {U'\u24B6', kWordChar},    // circled A: Alphabetic, not a letter
      {U'\u203F', kWordChar},    // undertie: connector punctuation
      {U'\u2139', kLetter | kWordChar | kEmoji},
      {U'\u00A9', kEmoji},
      {U'\U0001F600', kEmoji},
      {U'\U0001F3FD', kEmoji | kEmojiModifier},
      {U'\uFE0F', kWordChar},   // variation selector: a mark
      {U'\uE000', 0},           // private use
      {char32_t{0x110000}, 0},  // beyond Unicode
      {char32_t{0xFFFFFFFF}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(char_class(c.cp), c.classes) << std::hex << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
}  // namespace sorn
