/*
 * Turns arbitrary fuzz bytes into valid UTF-8 by keeping each valid stretch and swapping each
 * offending byte for one entry of a fixed character table, so text targets meet unusual characters
 * but never malformed input.
 */
#include "fuzz_input.h"

#include <array>

#include "support/utf8.h"

namespace sorn::fuzz {
namespace {

// 64 entries, indexed by the offending byte modulo 64.
constexpr std::array<char32_t, 64> kAwkwardChars = {
    0x200D,  0xFE0F,  0x20E3,  0x1F3FB,  0x1F3FD, 0x1F3FF, 0x1F44D, 0x1F468,  // emoji parts
    0x1F469, 0x1F467, 0x1F4BB, 0x1F600,  0x1F9D1, 0x1F1FA, 0x1F1F8, 0x2764,   // emoji
    0x00A9,  0x00AE,  0x2122,  0x2139,   0x2640,  0x0301,  0x0300,  0x20DD,   // text emoji, marks
    0x0903,  0x0085,  0x00A0,  0x1680,   0x2000,  0x2028,  0x2029,  0x3000,   // marks, spaces
    0x200B,  0x200C,  0xFEFF,  0x24B6,   0x203F,  0xFF3F,  0x00B2,  0x00BD,   // format, odd word
    0x2160,  0x0661,  0x4E2D,  0x00E9,   0x03A9,  0x0410,  0x02B0,  0x16EE,   // letters, numbers
    0xE000,  0xF8FF,  0xF0000, 0x10FFFD, 0xFFFD,  0x0000,  0x001C,  0x000B,   // PUA, controls
    0x000C,  0x2019,  0xFF10,  0x1D7CE,  0x0027,  0x002D,  0x005F,  0x0020,   // digits, ASCII
};

}  // namespace

std::string fuzz_text(std::string_view data) {
  std::string text;
  // Only a hint: a replaced byte becomes a multi-byte character, so the result can outgrow it.
  text.reserve(data.size() * 2);
  while (!data.empty()) {
    const std::size_t valid = valid_utf8_prefix(data);
    text.append(data.substr(0, valid));
    if (valid == data.size()) break;
    const auto byte = static_cast<unsigned char>(data[valid]);
    // Example: for "a\xFFb", "a" is kept, 255 % 64 = 63 picks the last entry for the 0xFF byte,
    // and then "b" is kept.
    append_utf8(text, kAwkwardChars[byte % kAwkwardChars.size()]);
    data.remove_prefix(valid + 1);
  }
  return text;
}

}  // namespace sorn::fuzz
