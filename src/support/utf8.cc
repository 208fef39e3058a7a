/*
 * Finds how much of a byte string is valid UTF-8: runs of ASCII are passed eight bytes at a time,
 * and each other sequence is checked by its lead byte and allowed continuation ranges.
 */
#include "support/utf8.h"

#include <cstdint>
#include <cstring>

namespace sorn {

namespace {

// Length of the well-formed sequence at p (at most n bytes available), or 0 when ill-formed.
std::size_t well_formed_length(const unsigned char* p, std::size_t n) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  // Leads 0xC0 and 0xC1 fail here, since they could only encode overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (n < 2) return 0;
    unsigned char b1 = p[1];
    // After E0 the second byte must be at least A0 (no overlong form); after ED at most 9F, so ED
    // A0 80, a surrogate, fails.
    unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi) return 0;
    return cont(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (n < 2) return 0;
    unsigned char b1 = p[1];
    // F0 needs at least 90 (no overlong form) and F4 at most 8F (nothing above U+10FFFF).
    unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi) return 0;
    return cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    std::size_t len = well_formed_length(p + i, n - i);
    // A truncated sequence at the end also fails, so the prefix stops at its lead byte.
    if (len == 0) return i;
    i += len;
  }
  return n;
}

}  // namespace sorn
