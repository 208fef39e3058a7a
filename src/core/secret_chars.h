#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_block.h"

namespace sorn::secret_chars {

// The character classes that the bodies of the credential forms are made of, as bit flags.
enum Class : std::uint8_t {
  kKey = 1,         // [A-Za-z0-9_-]
  kAlnum = 2,       // [A-Za-z0-9]
  kUpperDigit = 4,  // [A-Z0-9]
  kSlack = 8,       // [A-Za-z0-9-]
};

constexpr std::array<std::uint8_t, 256> make_class_table() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    bool alnum = upper || lower || digit;
    table[c] = static_cast<std::uint8_t>((alnum || c == '_' || c == '-' ? kKey : 0) |
                                         (alnum ? kAlnum : 0) | (upper || digit ? kUpperDigit : 0) |
                                         (alnum || c == '-' ? kSlack : 0));
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kClassTable = make_class_table();

inline bool in_class(char c, Class cls) {
  return (kClassTable[static_cast<unsigned char>(c)] & cls) != 0;
}

// Bit i is set when byte i of `block` is of `cls`. Padding past the text is of no class.
inline std::uint32_t class_mask(const ByteBlock& block, Class cls) {
  const std::uint32_t digit = ascii_digit_mask(block);
  if (cls == kUpperDigit) return digit | ascii_upper_mask(block);
  const std::uint32_t alnum = digit | ascii_letter_mask(block);
  if (cls == kAlnum) return alnum;
  const std::uint32_t slack = alnum | byte_mask(block, '-');
  return cls == kSlack ? slack : slack | byte_mask(block, '_');
}

// The end of the run of `cls` characters that starts at `from` (`from` itself when there is none).
inline std::size_t run_end(std::string_view text, std::size_t from, Class cls) {
  return byte_run_end(text, from, [cls](const ByteBlock& block) { return class_mask(block, cls); });
}

// Whether `count` characters of `cls` follow `from`.
inline bool run_reaches(std::string_view text, std::size_t from, Class cls, std::size_t count) {
  if (from > text.size() || text.size() - from < count) return false;
  for (; count >= kBlockBytes; from += kBlockBytes, count -= kBlockBytes) {
    if (class_mask(load_block(text, from), cls) != 0xFFFF) return false;
  }
  const std::uint32_t wanted = (1u << count) - 1;
  return count == 0 || (class_mask(load_block(text, from), cls) & wanted) == wanted;
}

}  // namespace sorn::secret_chars
