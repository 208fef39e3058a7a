#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorn {

// Whether two bytes can open one of the credential forms: "AK", "AI", "sk", "gh", "xo", "--" or
// "ey". Every form begins with one of these pairs.
inline bool opens_secret(char first, char second) {
  switch (first) {
    case 'A':
      return second == 'K' || second == 'I';
    case 's':
      return second == 'k';
    case 'g':
      return second == 'h';
    case 'x':
      return second == 'o';
    case '-':
      return second == '-';
    case 'e':
      return second == 'y';
    default:
      return false;
  }
}

#if defined(__SSE2__)
// Bit i is set when the bytes at `block + i` and `block + i + 1` open a form, for i below 16.
// Reads 17 bytes.
inline unsigned opening_mask(const char* block) {
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
  auto pair = [&](char a, char b) {
    return _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(a)),
                         _mm_cmpeq_epi8(second, _mm_set1_epi8(b)));
  };
  __m128i aws_or_google = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('A')),
                                        _mm_or_si128(_mm_cmpeq_epi8(second, _mm_set1_epi8('K')),
                                                     _mm_cmpeq_epi8(second, _mm_set1_epi8('I'))));
  __m128i any = _mm_or_si128(_mm_or_si128(aws_or_google, pair('s', 'k')),
                             _mm_or_si128(pair('g', 'h'), pair('x', 'o')));
  any = _mm_or_si128(any, _mm_or_si128(pair('-', '-'), pair('e', 'y')));
  return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// Calls visit(position), in increasing order, for every position below `limit` whose two bytes
// open a form, until visit returns false. `limit` must be below text.size().
template <typename Visit>
void for_each_secret_opening(std::string_view text, std::size_t limit, Visit&& visit) {
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; at + 16 <= limit; at += 16) {
    for (unsigned mask = opening_mask(text.data() + at); mask != 0; mask &= mask - 1) {
      if (!visit(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return;
    }
  }
#endif
  for (; at < limit; ++at) {
    if (opens_secret(text[at], text[at + 1]) && !visit(at)) return;
  }
}

}  // namespace sorn
