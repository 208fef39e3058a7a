#pragma once

#include "support/simd.h"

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

#if defined(SORN_HAVE_SSE2)
// The openings at 16 positions, by the forms they open: bit i for position i.
struct Openings {
  unsigned aws_or_google, openai_or_anthropic, github, slack, private_key, jwt;
};

// The openings at the 16 positions from `block` as byte masks, one per form, reading 17 bytes.
struct OpeningLanes {
  __m128i aws_or_google, openai_or_anthropic, github, slack, private_key, jwt;

  explicit OpeningLanes(const char* block) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
    auto equal = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    auto pair = [&](char a, char b) { return _mm_and_si128(equal(first, a), equal(second, b)); };
    aws_or_google =
        _mm_and_si128(equal(first, 'A'), _mm_or_si128(equal(second, 'K'), equal(second, 'I')));
    openai_or_anthropic = pair('s', 'k');
    github = pair('g', 'h');
    slack = pair('x', 'o');
    private_key = pair('-', 'B');
    jwt = pair('e', 'y');
  }
  // Whether any position opens a form.
  bool any() const {
    __m128i some =
        _mm_or_si128(_mm_or_si128(aws_or_google, openai_or_anthropic), _mm_or_si128(github, slack));
    return _mm_movemask_epi8(_mm_or_si128(some, _mm_or_si128(private_key, jwt))) != 0;
  }
};

// Whether any of the 16 positions from `block` opens a form, reading 17 bytes.
inline bool has_opening(const char* block) { return OpeningLanes(block).any(); }

// Finds the openings at the 16 positions from `block`, reading 17 bytes; false when there are
// none.
inline bool find_openings(const char* block, Openings& openings) {
  const OpeningLanes lanes(block);
  if (!lanes.any()) return false;
  auto bits = [](__m128i form) { return static_cast<unsigned>(_mm_movemask_epi8(form)); };
  openings = {bits(lanes.aws_or_google), bits(lanes.openai_or_anthropic), bits(lanes.github),
              bits(lanes.slack),         bits(lanes.private_key),         bits(lanes.jwt)};
  return true;
}
#endif

}  // namespace sorn
