#pragma once

#include <cstdint>

namespace sorn {

// Unicode 16.0 properties of one code point, as bits of a class set.
enum CharClassBit : std::uint8_t {
  kLetter = 1 << 0,      // General_Category L: \p{L}
  kNumber = 1 << 1,      // General_Category N: \p{N}
  kWhiteSpace = 1 << 2,  // White_Space: \s
  kWordChar =
      1 << 3,       // \w: Alphabetic | Mark | Decimal_Number | Connector_Punctuation | Join_Control
  kEmoji = 1 << 4,  // Emoji_Presentation | Extended_Pictographic
  kEmojiModifier = 1 << 5,  // Emoji_Modifier
};

// The class set of `cp` (0 for code points above U+10FFFF).
std::uint8_t char_class(char32_t cp);

}  // namespace sorn
