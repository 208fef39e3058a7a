#include "support/byte_buffer.h"

#include <gtest/gtest.h>

#include "support/utf8.h"

namespace sorn {
namespace {

// Every room, from none to more than is written, ends in the same bytes as a std::string fed the
// same appends: growing keeps what was written, truncation drops only the tail.
TEST(ByteBuffer, GivesTheBytesOfTheSameAppendsToAString) {
  for (std::size_t capacity : {0, 1, 3, 7, 100}) {
    ByteBuffer buffer(capacity);
    std::string expected;
    for (int round = 0; round < 20; ++round) {
      const std::string piece(round % 5, static_cast<char>('a' + round));
      buffer.append(piece);
      expected += piece;
      buffer.push_back('_');
      expected += '_';
      append_utf8(buffer, U'\U0010FFFD');
      append_utf8(expected, U'\U0010FFFD');
      if (round % 3 == 0) {
        buffer.truncate(buffer.size() - 2);
        expected.resize(expected.size() - 2);
      }
      ASSERT_EQ(buffer.size(), expected.size()) << capacity << " " << round;
    }
    EXPECT_EQ(buffer.take(), expected) << capacity;
    EXPECT_EQ(buffer.size(), 0u);
    buffer.append("x", 1);
    EXPECT_EQ(buffer.take(), "x");
  }
}

}  // namespace
}  // namespace sorn
