#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Bytes of `v` within [low, low + count), as 0xFF lanes.
inline __m128i bytes_in_range(__m128i v, char low, char count) {
  __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(count - 1))), offset);
}

// Bit i is set when byte i of the 16 at `block` is of `cls`.
inline unsigned class_mask(const char* block, Class cls) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i digit = bytes_in_range(v, '0', 10);
  if (cls == kUpperDigit) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(digit, bytes_in_range(v, 'A', 26))));
  }
  __m128i letter = bytes_in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
  __m128i alnum = _mm_or_si128(digit, letter);
  __m128i hyphen = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
  __m128i in_class = cls == kAlnum   ? alnum
                     : cls == kSlack ? _mm_or_si128(alnum, hyphen)
                                     : _mm_or_si128(_mm_or_si128(alnum, hyphen),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  return static_cast<unsigned>(_mm_movemask_epi8(in_class));
}
#endif

// The end of the run of `cls` characters that starts at `from` (`from` itself when there is none).
inline std::size_t run_end(std::string_view text, std::size_t from, Class cls) {
#if defined(__SSE2__)
  for (; from + 16 <= text.size(); from += 16) {
    unsigned outside = ~class_mask(text.data() + from, cls) & 0xFFFFu;
    if (outside != 0) return from + static_cast<std::size_t>(__builtin_ctz(outside));
  }
#endif
  while (from < text.size() && in_class(text[from], cls)) ++from;
  return from;
}

// Whether `count` characters of `cls` follow `from`; reads no more than a vector past them.
inline bool run_reaches(std::string_view text, std::size_t from, Class cls, std::size_t count) {
  if (from > text.size() || text.size() - from < count) return false;
#if defined(__SSE2__)
  for (; count >= 16; from += 16, count -= 16) {
    if (class_mask(text.data() + from, cls) != 0xFFFFu) return false;
  }
  if (count > 0 && text.size() - from >= 16) {
    unsigned wanted = (1u << count) - 1;
    return (class_mask(text.data() + from, cls) & wanted) == wanted;
  }
#endif
  for (; count > 0; ++from, --count) {
    if (!in_class(text[from], cls)) return false;
  }
  return true;
}

}  // namespace sorn::secret_chars
