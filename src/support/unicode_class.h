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

// The generated two-stage table behind `char_class`, defined in unicode_class.cc.
namespace unicode_class_tables {
inline constexpr int kBlockBits = 8;
extern const std::uint8_t kClassStage1[];  // block index of each block of code points
extern const std::uint8_t kClassStage2[];  // the distinct blocks, one class set per code point
}  // namespace unicode_class_tables

// The class set of `cp` (0 for code points above U+10FFFF). Inline: the matchers call it once
// per non-ASCII character.
inline std::uint8_t char_class(char32_t cp) {
  using namespace unicode_class_tables;
  if (cp > 0x10FFFF) return 0;
  const unsigned block = kClassStage1[cp >> kBlockBits];
  return kClassStage2[(block << kBlockBits) | (cp & ((1u << kBlockBits) - 1))];
}

}  // namespace sorn
