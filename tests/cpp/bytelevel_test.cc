/*
 * Checks the byte-level mapping from both sides: BYTE_TO_CHAR gives chosen code points, and it and
 * CHAR_TO_BYTE are inverses over all 256 bytes. bytes_to_mapped_string replaces its output rather
 * than appending to it. mapped_string_to_bytes turns table characters back into bytes and keeps
 * any other character as its own UTF-8 bytes. Together these let any byte string survive the trip
 * through mapped text and back.
 */
#include "bpe/bytelevel.h"

#include <gtest/gtest.h>

#include <random>

#include "support/utf8.h"

namespace sorn {
namespace {

// The loop ends only because decode_utf8 moves pos forward on every call, so a case compares whole
// code point strings and not UTF-8 bytes.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decode_utf8(text, pos));
  return out;
}

// Some bytes keep their own code point (0x41, 0xE9, 0xFF), while others move to U+0100 and up in
// byte order: 0x00 to U+0100, 0x0A to U+010A, 0x20 to U+0120.
TEST(ByteLevel, TableFollowsTheGpt2Rule) {
  const ByteToCharTable& table = BYTE_TO_CHAR();
  struct Case {
    unsigned byte;
    char32_t cp;
  } cases[] = {
      {0x41, U'\u0041'}, {0xE9, U'\u00E9'}, {0x21, U'\u0021'}, {0x7E, U'\u007E'}, {0xA1, U'\u00A1'},
      {0xAC, U'\u00AC'}, {0xAE, U'\u00AE'}, {0xFF, U'\u00FF'}, {0x00, U'\u0100'}, {0x20, U'\u0120'},
      {0x0A, U'\u010A'}, {0x7F, U'\u0121'}, {0xA0, U'\u0142'}, {0xAD, U'\u0143'},
  };
  for (const auto& c : cases) EXPECT_EQ(table[c.byte], c.cp) << std::hex << c.byte;
}

TEST(ByteLevel, TableIsOneToOneAndReversed) {
  const ByteToCharTable& table = BYTE_TO_CHAR();
  const CharToByteMap& reverse = CHAR_TO_BYTE();
  EXPECT_EQ(reverse.size(), 256u);
  // Every mapped form is at most two UTF-8 bytes, so every table character lies below U+0800; the
  // one-byte forms are the bytes that map to themselves below U+0080.
  int one_byte_forms = 0;
  for (unsigned b = 0; b < 256; ++b) {
    auto it = reverse.find(table[b]);
    ASSERT_NE(it, reverse.end());
    EXPECT_EQ(it->second, b);
    std::string form;
    append_utf8(form, table[b]);
    EXPECT_LE(form.size(), 2u);
    one_byte_forms += form.size() == 1;
  }
  EXPECT_EQ(one_byte_forms, 94);
  // U+0143 is the highest table character in the cases, and the code point just above it must have
  // no entry.
  EXPECT_FALSE(reverse.contains(U'\u0144'));
}

TEST(ByteLevel, BytesToMappedString) {
  struct Case {
    std::string bytes;
    std::u32string mapped;
  } cases[] = {
      {"", U""},
      {"Hi \n", U"Hi\u0120\u010A"},
      {"\xC3\xA9", U"\u00C3\u00A9"},
      {std::string("\x00\x7F\xA0\xAD", 4), U"\u0100\u0121\u0142\u0143"},
  };
  // out starts non-empty and is reused for every case, so each match shows the call replaces the
  // contents; the last check gives 4 bytes for 2 input bytes, one two-byte character each.
  std::string out = "left over";
  for (const auto& c : cases) {
    bytes_to_mapped_string(c.bytes, out);
    EXPECT_EQ(code_points(out), c.mapped);
  }
  bytes_to_mapped_string("\xC3\xA9", out);
  EXPECT_EQ(out.size(), 4u);
}

TEST(ByteLevel, MappedStringToBytes) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"\xC3\x83\xC2\xA9", "\xC3\xA9"},  // U+00C3 U+00A9
      {"Hi\xC4\xA0\xC4\x8A", "Hi \n"},   // U+0120 U+010A
      {"\xC5\x84", "\xC5\x84"},          // U+0144 is not in the table
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // U+20AC
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xE2\x82\xAC\xC4\xA0z", "a\xE2\x82\xAC z"},  // mixed, each character on its own
  };
  for (const auto& c : cases) EXPECT_EQ(mapped_string_to_bytes(c.text), c.bytes) << c.text;
}

// The fixed seed makes the 200 random strings, of 0 to 63 bytes, the same on every run.
TEST(ByteLevel, RoundTripsEveryByteSequence) {
  std::mt19937 rng(7);
  std::string all;
  for (unsigned b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string out;
  bytes_to_mapped_string(all, out);
  EXPECT_EQ(mapped_string_to_bytes(out), all);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(rng() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    bytes_to_mapped_string(bytes, out);
    // Mapped text must be valid UTF-8 whatever bytes went in, including lone high bytes.
    ASSERT_TRUE(is_valid_utf8(out));
    EXPECT_EQ(mapped_string_to_bytes(out), bytes);
  }
}

}  // namespace
}  // namespace sorn
