/*
 * Tests the UTF-8 helpers. One test finds how many leading bytes form well-formed UTF-8. The other
 * encodes code points and decodes them back, checking that the value returns, every byte is used,
 * and the lead byte alone predicts the sequence length.
 */
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace sorn {
namespace {

TEST(Utf8, ValidPrefixStopsAtFirstIllFormedSequence) {
  struct Case {
    std::string bytes;
    std::size_t prefix;
  } cases[] = {
      {"", 0},
      {"plain ascii text", 16},
      {"caf\xC3\xA9", 5},
      {"\xF0\x9F\x98\x80", 4},
      {"ab\x80", 2},            // stray continuation byte
      {"\xC0\xAF", 0},          // overlong
      {"\xED\xA0\x80", 0},      // surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"x\xE2\x82", 1},         // truncated
      {"12345678\xFF", 8},
  };
  // Each case gives the byte count before the first ill-formed sequence. A sequence cut off at the
  // end also stops the prefix, so "x\xE2\x82" keeps only the 1.
  for (const auto& c : cases) EXPECT_EQ(valid_utf8_prefix(c.bytes), c.prefix) << c.bytes;
}

TEST(Utf8, DecodeAndAppendRoundTrip) {
  for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    append_utf8(text, cp);
    std::size_t pos = 0;
    EXPECT_EQ(decode_utf8(text, pos), cp);
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(utf8_sequence_length(static_cast<unsigned char>(text[0])), text.size());
  }
}

}  // namespace
}  // namespace sorn
