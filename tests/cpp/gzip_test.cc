/*
 * Checks the gzip reader by writing built gzip files to temporary files and draining them through
 * gzip_read on a GzipStream until it returns zero bytes or an error. Round trips cover empty,
 * text, all-zero and all-0xFF data through buffer sizes from one byte up to a megabyte. Most other
 * cases damage, truncate or extend a member and compare the error text with one of five fixed
 * messages. Each test opens and closes the descriptor itself, and destroys the stream in an inner
 * scope before closing it.
 */
#include "support/gzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "gzip_fixture.h"

namespace sorn {
namespace {

using testing_gzip::gzip_header;
using testing_gzip::gzip_member;
using testing_gzip::GzipHeaderFields;
using testing_gzip::write_temp_file;

// These are the exact texts the reader reports; tests compare whole strings, so any change in
// wording breaks every case that uses the constant.
const char kEof[] = "unexpected end of file";
const char kBadHeader[] = "invalid gzip header";
const char kTooLong[] = "gzip header field too long";
const char kChecksum[] = "corrupt gzip stream does not have a matching checksum";
const char kCorrupt[] = "corrupt deflate stream";

// Everything a GzipStream gives for the file `bytes`, read `capacity` bytes at a time.
IoResult<std::string> inflate_bytes(std::string_view bytes, std::size_t capacity = 4096) {
  std::string path = write_temp_file(bytes);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // This check is non-fatal because ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_GE(fd, 0);
  std::string data;
  std::vector<char> buffer(capacity);
  // Whichever branch ends the loop overwrites this initial empty success.
  IoResult<std::string> result = std::string();
  {
    // Scoped so the stream is destroyed before close(fd) below.
    GzipStream stream(fd);
    for (;;) {
      auto got = gzip_read(stream, buffer.data(), capacity);
      // The first error ends the loop and discards the data read so far.
      if (!got.ok()) {
        result = got.error();
        break;
      }
      // A read of zero bytes marks the end of the data, and all the text gathered so far becomes
      // the result.
      if (got.value() == 0) {
        result = data;
        break;
      }
      data.append(buffer.data(), got.value());
    }
  }
  close(fd);
  // The temporary file is removed even when reading failed.
  unlink(path.c_str());
  return result;
}

// Maps success to the text "no error" so that table tests compare one string whether or not the
// reader failed.
std::string error_text(std::string_view bytes) {
  auto result = inflate_bytes(bytes);
  return result.ok() ? "no error" : result.error().text();
}

// For a given seed the output is always the same: words "word0" to "word4999", most followed by a
// space and about one in eight by a newline. Words are appended until the text holds at least
// `size` bytes, so it can run over `size` by part of one word.
std::string pseudo_random_text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += "word" + std::to_string(random() % 5000) + (random() % 8 == 0 ? "\n" : " ");
  }
  return text;
}

TEST(Gzip, RoundTripsDataOfEverySizeThroughAnyBufferSize) {
  const std::string datas[] = {"", "hello\n", pseudo_random_text(300000, 1),
                               std::string(1 << 20, '\0'), std::string(100000, '\xFF')};
  for (const std::string& data : datas) {
    for (std::size_t capacity :
         {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{1} << 20}) {
      // Only the 300000-byte text and the megabyte of zeros are larger than 100000 bytes, so only
      // they skip capacities 1 and 7; the run of exactly 100000 0xFF bytes is still read one byte
      // at a time.
      if (data.size() > 100000 && capacity < 64) continue;  // byte-at-a-time on a MB is slow
      auto result = inflate_bytes(gzip_member(data), capacity);
      ASSERT_TRUE(result.ok()) << result.error().text();
      EXPECT_EQ(result.value(), data) << "capacity " << capacity;
    }
  }
}

TEST(Gzip, SkipsOptionalHeaderFields) {
  // 65535 is the largest length the two-byte extra-length field can hold. Names and comments have
  // no length field, so this size tests the reader's own limit, which the 65536-byte field in the
  // damage test goes past.
  const std::string long_field(65535, 'n');
  const GzipHeaderFields cases[] = {
      {.extra = std::string("ab\0cd", 5)},
      {.extra = std::string(65535, 'x')},
      {.name = "shard.jsonl"},
      {.name = long_field},
      {.comment = "made by a test"},
      {.comment = long_field},
      {.header_crc = true},
      {.extra = "x", .name = "n", .comment = "c", .header_crc = true},
      {.extra = "", .name = "", .comment = ""},
  };
  for (const auto& fields : cases) {
    auto result = inflate_bytes(gzip_member("{\"text\": \"a\"}\n", fields));
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result.value(), "{\"text\": \"a\"}\n");
  }
}

std::string with_byte(std::string bytes, std::size_t index, char value) {
  bytes[index] = value;
  return bytes;
}

// Returns a copy with one bit toggled; for example, bit 3 turns 0x00 into 0x08.
std::string flip_bit(std::string bytes, std::size_t index, int bit) {
  bytes[index] = static_cast<char>(bytes[index] ^ (1 << bit));
  return bytes;
}

TEST(Gzip, ReportsEachDamageWithItsMessage) {
  const std::string good = gzip_member("line one\nline two\n");
  // One byte longer than the longest field accepted above, so the reader refuses it as too long.
  const std::string too_long(65536, 'n');
  // The header has 10 fixed bytes, then the name "n" and its NUL at bytes 10 and 11, then the two
  // header-CRC bytes at 12 and 13; the case below flips byte 12.
  const std::string with_crc = gzip_member("x", {.name = "n", .header_crc = true});
  // A member ends with four CRC bytes and then four length bytes, so end - 8 and end - 4 point at
  // those two fields.
  const std::size_t end = good.size();
  // About the cut points in the table: a header with the name "abc" is 14 bytes long, so keeping
  // 13 drops the name's NUL. A header with six extra bytes is 18 bytes long, so keeping 14 leaves
  // only two of them.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty file", "", kEof},
      {"header cut short", good.substr(0, 9), kEof},
      {"short file that is not gzip", "hello", kBadHeader},
      {"gzip magic alone", "\x1F\x8B", kEof},
      {"text file", "{\"text\": \"not compressed\"}\n", kBadHeader},
      {"first magic byte", with_byte(good, 0, 0x1E), kBadHeader},
      {"second magic byte", with_byte(good, 1, 0x8C), kBadHeader},
      {"method", with_byte(good, 2, 7), kBadHeader},
      {"reserved flag 0x20", with_byte(good, 3, 0x20), kBadHeader},
      {"reserved flag 0x40", with_byte(good, 3, 0x40), kBadHeader},
      {"reserved flag 0x80", with_byte(good, 3, '\x80'), kBadHeader},
      {"name too long", gzip_member("x", {.name = too_long}), kTooLong},
      {"comment too long", gzip_member("x", {.comment = too_long}), kTooLong},
      {"name without its end", gzip_header({.name = "abc"}).substr(0, 13), kEof},
      {"header checksum", flip_bit(with_crc, 12, 0), kChecksum},
      {"extra field cut short", gzip_header({.extra = "abcdef"}).substr(0, 14), kEof},
      {"trailer CRC", flip_bit(good, end - 8, 3), kChecksum},
      {"trailer length", flip_bit(good, end - 4, 0), kChecksum},
      {"trailer cut short", good.substr(0, end - 1), kEof},
      {"no trailer", good.substr(0, end - 8), kEof},
      {"reserved block type", gzip_header() + std::string("\x07\x00\x00", 3), kCorrupt},
      {"stored block length check", gzip_header() + std::string("\x01\x05\x00\x05\x00hello", 10),
       kCorrupt},
  };
  // Each case is a whole file whose message must match exactly; `what` names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(error_text(c.bytes), c.message) << c.what;
}

// Whatever follows the first member is ignored: a second member, zeros, plain text or a lone magic
// pair.
TEST(Gzip, ReadsOnlyTheFirstMember) {
  const std::string first = gzip_member("first\n");
  const std::string followers[] = {gzip_member("second\n"), std::string(100, '\0'),
                                   "garbage that is not gzip", "\x1F\x8B"};
  for (const std::string& follower : followers) {
    auto result = inflate_bytes(first + follower);
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result.value(), "first\n");
  }
}

TEST(Gzip, EveryTruncationIsAnUnexpectedEnd) {
  // The name, the comment and the header CRC make cuts fall inside each optional field, as well as
  // in the deflate data and the trailer.
  const std::string whole =
      gzip_member(pseudo_random_text(3000, 2), {.name = "n", .comment = "c", .header_crc = true});
  // Every proper prefix is tried, from the empty file to the member missing only its last trailer
  // byte.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    ASSERT_EQ(error_text(whole.substr(0, size)), kEof) << "cut at " << size;
  }
}

TEST(Gzip, BitFlipsGiveAListedErrorOrData) {
  const std::string whole = gzip_member(pseudo_random_text(20000, 3));
  const std::set<std::string> listed = {kEof, kBadHeader, kTooLong, kChecksum, kCorrupt};
  std::mt19937 random(4);
  for (int trial = 0; trial < 600; ++trial) {
    // Each trial flips one bit, and every third trial flips a second one. A flip that goes
    // unnoticed may still yield data, and that data is not checked.
    std::string damaged = flip_bit(whole, random() % whole.size(), random() % 8);
    if (trial % 3 == 0) damaged = flip_bit(damaged, random() % whole.size(), random() % 8);
    auto result = inflate_bytes(damaged, 1000);
    if (!result.ok()) {
      EXPECT_TRUE(listed.count(result.error().text())) << result.error().text();
    }
  }
}

TEST(Gzip, ReportsReadErrorsOfTheSystem) {
  // A directory opens read-only, but read() on it fails with EISDIR, and the reader must pass that
  // on as an OS error.
  int fd = open(::testing::TempDir().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char buffer[16];
  {
    GzipStream stream(fd);
    auto result = gzip_read(stream, buffer, sizeof buffer);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, IoError::Kind::kOs);
    EXPECT_EQ(result.error().os_error, EISDIR);
  }
  close(fd);
}

TEST(Gzip, KeepsReportingTheEndOnceEnded) {
  std::string path = write_temp_file(gzip_member("abc"));
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[16];
  {
    GzipStream stream(fd);
    // All of "abc" fits in the 16-byte buffer, so the first read returns 3 and every later read
    // returns 0 without an error.
    auto first = gzip_read(stream, buffer, sizeof buffer);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), 3u);
    for (int i = 0; i < 3; ++i) {
      auto again = gzip_read(stream, buffer, sizeof buffer);
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(again.value(), 0u);
    }
  }
  close(fd);
  unlink(path.c_str());
}

}  // namespace
}  // namespace sorn
