// The block and window masks against a byte-by-byte classification, in whichever form this build
// has: SSE2, or the byte-at-a-time code (SORN_FORCE_PORTABLE).
#include "support/byte_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_window.h"

namespace sorn {
namespace {

using BlockMask = std::uint32_t (*)(const ByteBlock&);

bool one_of(std::string_view set, unsigned char byte) {
  return byte != 0 && set.find(static_cast<char>(byte)) != std::string_view::npos;
}

constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

const struct {
  const char* name;
  BlockMask mask;
  bool (*holds)(unsigned char);
} kMasks[] = {
    {"letter", ascii_letter_mask, [](unsigned char b) { return one_of(kLetters, b); }},
    {"upper", ascii_upper_mask, [](unsigned char b) { return one_of(kUpper, b); }},
    {"digit", ascii_digit_mask, [](unsigned char b) { return one_of("0123456789", b); }},
    {"space", ascii_space_mask, [](unsigned char b) { return one_of(" \t\n\v\f\r", b); }},
    {"non-ASCII", non_ascii_mask, [](unsigned char b) { return b >= 0x80; }},
};

// Every byte value, up and then down: as a block or a window slides over it, each value meets
// every lane, and the blocks near the end are tails of every length.
std::string every_byte_twice() {
  std::string text;
  for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
  for (int b = 255; b >= 0; --b) text.push_back(static_cast<char>(b));
  return text;
}

// The mask that `holds` gives byte by byte to the `lanes` bytes of `text` from `pos`.
template <typename Holds>
std::uint64_t expected_mask(std::string_view text, std::size_t pos, std::size_t lanes,
                            Holds holds) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < lanes && pos + i < text.size(); ++i) {
    mask |= std::uint64_t{holds(static_cast<unsigned char>(text[pos + i]))} << i;
  }
  return mask;
}

TEST(ByteBlock, MasksAgreeWithByteClassesInEveryLaneAndTail) {
  const std::string text = every_byte_twice();
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const ByteBlock block = load_block(text, pos);
    ASSERT_EQ(block.valid,
              expected_mask(text, pos, kBlockBytes, [](unsigned char) { return true; }))
        << pos;
    for (const auto& m : kMasks) {
      ASSERT_EQ(m.mask(block), expected_mask(text, pos, kBlockBytes, m.holds)) << m.name << pos;
    }
    for (int c = 1; c < 256; ++c) {
      const auto is_c = [c](unsigned char b) { return b == c; };
      ASSERT_EQ(byte_mask(block, static_cast<char>(c)), expected_mask(text, pos, kBlockBytes, is_c))
          << c << " " << pos;
    }
  }
}

TEST(ByteWindow, MasksAgreeWithByteClassesInEveryLaneAndTail) {
  const std::string text = every_byte_twice();
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    const ByteWindow window = load_window(text, pos);
    ASSERT_EQ(window.valid,
              expected_mask(text, pos, kWindowBytes, [](unsigned char) { return true; }))
        << pos;
    for (const auto& m : kMasks) {
      ASSERT_EQ(window_mask(window, m.mask), expected_mask(text, pos, kWindowBytes, m.holds))
          << m.name << pos;
    }
  }
}

// Runs of every length from every offset of a block, stopped by a byte below or above the class,
// a high byte, or the end of the text.
TEST(ByteBlock, RunEndsAtFirstByteOutsideAcrossBlocks) {
  for (const std::string stop : {"", "/", ":", "\x80", "\xff"}) {
    for (std::size_t start = 0; start < 2 * kBlockBytes; ++start) {
      for (std::size_t length = 0; length <= 3 * kBlockBytes; ++length) {
        const std::string text =
            std::string(start, '.') + std::string(length, '7') + stop + "12345678901234567890";
        ASSERT_EQ(byte_run_end(text, start, ascii_digit_mask),
                  stop.empty() ? text.size() : start + length)
            << start << " " << length << " " << int(stop.empty() ? 0 : stop[0]);
      }
    }
  }
}

}  // namespace
}  // namespace sorn
