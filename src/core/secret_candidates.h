#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorn {

// Whether two bytes can open one of the credential forms: "AK", "AI", "sk", "gh", "xo", "ey", or
// "-B". Every form but the private-key line begins with one of these pairs; that line is found by
// the "-B" of its "-----BEGIN ", which a run of hyphens does not hold.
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
      return second == 'B';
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
  any = _mm_or_si128(any, _mm_or_si128(pair('-', 'B'), pair('e', 'y')));
  return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

}  // namespace sorn
