// Sixteen bytes of a text at a time, classified into bit masks: bit i of a mask stands for byte i
// of the block. The matchers scan runs of ASCII letters, digits and white space with these, one
// block per step instead of one byte, and find where a run stops with one count of zero bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/simd.h"

namespace sorn {

inline constexpr std::size_t kBlockBytes = 16;

#if defined(SORN_HAVE_SSE2)
using BlockBytes = __m128i;
#else
struct BlockBytes {
  unsigned char bytes[16];
};
#endif

// The bytes [pos, pos + 16) of a text. Past the end of the text the block holds zeros, which
// no mask below includes, so the masks need no trimming to the text.
struct ByteBlock {
  BlockBytes bytes;
  std::uint32_t valid;  // bit i is set when byte i lies inside the text
};

namespace byte_block_detail {

inline BlockBytes load_bytes(const void* from) {
#if defined(SORN_HAVE_SSE2)
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
#else
  BlockBytes bytes;
  std::memcpy(bytes.bytes, from, kBlockBytes);
  return bytes;
#endif
}

// The last bytes of a text, fewer than 16, padded with zeros. Kept out of line so that the
// common case of a full block needs no buffer.
[[gnu::noinline]] inline BlockBytes load_tail_bytes(const char* from, std::size_t left) {
  unsigned char tail[kBlockBytes] = {};
  std::memcpy(tail, from, left);
  return load_bytes(tail);
}

}  // namespace byte_block_detail

inline ByteBlock load_block(std::string_view text, std::size_t pos) {
  const std::size_t left = text.size() - pos;
  if (left < kBlockBytes) {
    return {byte_block_detail::load_tail_bytes(text.data() + pos, left), (1u << left) - 1};
  }
  return {byte_block_detail::load_bytes(text.data() + pos), 0xFFFF};
}

#if defined(SORN_HAVE_SSE2)

namespace byte_block_detail {

// Bytes in [lo, hi], for any byte values: the shift moves lo to -128, so one signed comparison
// tests both bounds.
inline __m128i in_range(__m128i bytes, unsigned char lo, unsigned char hi) {
  const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + (hi - lo) + 1)));
}

inline std::uint32_t mask_of(__m128i flags) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(flags));
}

}  // namespace byte_block_detail

// [A-Za-z]
inline std::uint32_t ascii_letter_mask(const ByteBlock& block) {
  using namespace byte_block_detail;
  return mask_of(in_range(_mm_or_si128(block.bytes, _mm_set1_epi8(0x20)), 'a', 'z'));
}

// [A-Z]
inline std::uint32_t ascii_upper_mask(const ByteBlock& block) {
  return byte_block_detail::mask_of(byte_block_detail::in_range(block.bytes, 'A', 'Z'));
}

// [0-9]
inline std::uint32_t ascii_digit_mask(const ByteBlock& block) {
  return byte_block_detail::mask_of(byte_block_detail::in_range(block.bytes, '0', '9'));
}

// [\t\n\v\f\r ]
inline std::uint32_t ascii_space_mask(const ByteBlock& block) {
  using namespace byte_block_detail;
  const __m128i space = _mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(' '));
  return mask_of(_mm_or_si128(space, in_range(block.bytes, '\t', '\r')));
}

// Bytes equal to `c` (not 0).
inline std::uint32_t byte_mask(const ByteBlock& block, char c) {
  return byte_block_detail::mask_of(_mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(c)));
}

// Bytes of 0x80 and above: the bytes of non-ASCII characters.
inline std::uint32_t non_ascii_mask(const ByteBlock& block) {
  return byte_block_detail::mask_of(block.bytes);
}

#else  // one byte at a time, with the same results

namespace byte_block_detail {

template <typename Test>
std::uint32_t mask_where(const ByteBlock& block, Test test) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < kBlockBytes; ++i)
    mask |= std::uint32_t{test(block.bytes.bytes[i])} << i;
  return mask;
}

}  // namespace byte_block_detail

inline std::uint32_t ascii_letter_mask(const ByteBlock& block) {
  return byte_block_detail::mask_where(
      block, [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

inline std::uint32_t ascii_upper_mask(const ByteBlock& block) {
  return byte_block_detail::mask_where(block, [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
}

inline std::uint32_t ascii_digit_mask(const ByteBlock& block) {
  return byte_block_detail::mask_where(block, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

inline std::uint32_t ascii_space_mask(const ByteBlock& block) {
  return byte_block_detail::mask_where(
      block, [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

inline std::uint32_t byte_mask(const ByteBlock& block, char c) {
  return byte_block_detail::mask_where(
      block, [c](unsigned char b) { return b == static_cast<unsigned char>(c); });
}

inline std::uint32_t non_ascii_mask(const ByteBlock& block) {
  return byte_block_detail::mask_where(block, [](unsigned char c) { return c >= 0x80; });
}

#endif

// End of the run, from `pos`, of the bytes that `members` (block -> mask) takes: the first byte
// from `pos` on that it leaves out, or the end of the text.
template <typename Members>
std::size_t byte_run_end(std::string_view text, std::size_t pos, Members members) {
  while (pos < text.size()) {
    const std::uint32_t outside = ~members(load_block(text, pos)) & 0xFFFF;
    if (outside != 0) return pos + std::countr_zero(outside);
    pos += kBlockBytes;
  }
  return pos;
}

}  // namespace sorn
