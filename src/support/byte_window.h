// Sixty-four bytes of a text at a time, as four blocks of byte_block.h whose masks join into one
// 64-bit mask: bit i stands for byte i of the window. The batch walks of the matchers decide all
// the matches of a window from these masks, so that one load serves many short matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/byte_block.h"

namespace sorn {

inline constexpr std::size_t kWindowBytes = 64;
inline constexpr std::size_t kWindowBlocks = kWindowBytes / kBlockBytes;

// The bytes [pos, pos + 64) of a text. Past the end of the text the window holds zeros, which
// no block mask includes.
struct ByteWindow {
  ByteBlock blocks[kWindowBlocks];
  std::uint64_t valid;  // bit i is set when byte i lies inside the text
};

namespace byte_window_detail {

// The last bytes of a text, fewer than 64, padded with zeros; out of line like the block tail.
[[gnu::noinline]] inline ByteWindow load_tail_window(const char* from, std::size_t left) {
  unsigned char tail[kWindowBytes] = {};
  std::memcpy(tail, from, left);
  ByteWindow window;
  for (std::size_t i = 0; i < kWindowBlocks; ++i) {
    window.blocks[i] = {byte_block_detail::load_bytes(tail + i * kBlockBytes), 0};
  }
  window.valid = (std::uint64_t{1} << left) - 1;
  return window;
}

}  // namespace byte_window_detail

// `pos` <= text.size().
inline ByteWindow load_window(std::string_view text, std::size_t pos) {
  const std::size_t left = text.size() - pos;
  if (left < kWindowBytes) return byte_window_detail::load_tail_window(text.data() + pos, left);
  ByteWindow window;
  for (std::size_t i = 0; i < kWindowBlocks; ++i) {
    window.blocks[i] = {byte_block_detail::load_bytes(text.data() + pos + i * kBlockBytes), 0xFFFF};
  }
  window.valid = ~std::uint64_t{0};
  return window;
}

// The mask that `members` (block -> 16-bit mask) gives for each block, over the whole window.
template <typename Members>
std::uint64_t window_mask(const ByteWindow& window, Members members) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kWindowBlocks; ++i) {
    mask |= std::uint64_t{members(window.blocks[i])} << (i * kBlockBytes);
  }
  return mask;
}

// Whether the 16 bytes at `pos` (< text.size()) are ASCII: the batch walks try a window only
// then, since text with other characters soon stops a batch and goes character by character.
inline bool ascii_block_at(std::string_view text, std::size_t pos) {
  return non_ascii_mask(load_block(text, pos)) == 0;
}

// How many single searches a batch walk makes in a row where a window decided no match: the
// text that follows is likely to be like the text that stopped the window.
inline constexpr std::size_t kSingleSearchesInARow = 64;

// The bits from `bit` up (none when `bit` is 64).
inline std::uint64_t bits_from(unsigned bit) {
  return bit < kWindowBytes ? ~std::uint64_t{0} << bit : 0;
}

// The bits below `bit` (all when `bit` is 64).
inline std::uint64_t bits_below(unsigned bit) { return ~bits_from(bit); }

}  // namespace sorn
