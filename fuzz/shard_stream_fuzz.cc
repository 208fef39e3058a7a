/*
 * Checks that streaming a gzip-compressed shard file gives the same token counts and boosts, or
 * the same error text, as reading its lines one by one. The first two input bytes choose a repeat
 * count and a compression level; the rest is repeated, compressed with zlib, written to an
 * in-memory file and counted by path, while count_lines builds the expected result from the plain
 * text.
 */
#include <unistd.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/counting.h"
#include "core/shards.h"
#include "fuzz_targets.h"
#include "memory_file.h"
#include "support/fatal.h"
#include "support/json.h"
#include "support/utf8.h"

namespace sorn::fuzz {
namespace {

// Both paths get the same weight and length limit, so their counts compare directly.
constexpr double kBoostWeight = 0.5;
constexpr std::uint64_t kMaxTokenLength = 64;

// A gzip member holding `data`, made by zlib.
std::string gzip_member(std::string_view data, int level) {
  z_stream z{};
  // 16 + MAX_WBITS makes zlib write a gzip wrapper rather than a raw zlib stream.
  SORN_CHECK(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK,
             "deflateInit2");
  // deflateBound plus slack lets a single Z_FINISH call complete the member, which the check below
  // requires.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  SORN_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The shard's counts line by line, without streaming: the error text or the counts.
struct Expected {
  std::optional<std::string> error;
  ShardCounts counts;
};

std::optional<std::string> count_line(std::string_view line, ShardCounts& counts) {
  if (line.empty()) return std::nullopt;
  // Error texts must equal the streaming reader's exactly, since the target compares them as
  // strings.
  if (!is_valid_utf8(line)) return "stream did not contain valid UTF-8";
  ShardLineText parsed;
  std::string error;
  if (!read_shard_line(line, parsed, error)) return "shard JSON parse error: " + error;
  if (parsed.has_text) {
    count_tokens_into(parsed.text, counts.counts, counts.boosts, kBoostWeight, kMaxTokenLength);
  }
  return std::nullopt;
}

Expected count_lines(std::string_view data) {
  Expected expected;
  // Stops at the first failing line; later lines are not counted.
  while (!expected.error) {
    const std::size_t feed = data.find('\n');
    if (feed == std::string_view::npos) {
      expected.error = count_line(data, expected.counts);  // the last line keeps a final CR
      break;
    }
    std::string_view line = data.substr(0, feed);
    // Example: "a\r\nb\r" gives the lines "a" and "b\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    expected.error = count_line(line, expected.counts);
    data.remove_prefix(feed + 1);
  }
  return expected;
}

// Counts the shard file `file` through the file system, from a file in memory.
IoResult<ShardCounts> count_file(std::string_view file) {
  const int fd = new_memory_file("shard_fuzz");
  SORN_CHECK(fd >= 0, "new_memory_file");
  SORN_CHECK(write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()), "write");
  // The in-memory file is reached by path through /proc/self/fd, so the shard reader opens it like
  // any other file.
  IoResult<ShardCounts> result =
      count_shard_file("/proc/self/fd/" + std::to_string(fd), kBoostWeight, kMaxTokenLength);
  close(fd);
  return result;
}

}  // namespace

void fuzz_shard_stream(std::string_view data) {
  if (data.size() < 2) return;
  // The first byte repeats the rest, so that lines cross the reader's buffers; the second
  // picks the compression level.
  const std::size_t repeats = 1 + static_cast<unsigned char>(data[0]) % 96;
  // Repeats run from 1 to 96 and the level from 0 to 9.
  const int level = static_cast<unsigned char>(data[1]) % 10;
  std::string text;
  for (std::size_t i = 0; i < repeats; ++i) text.append(data.substr(2));
  const Expected expected = count_lines(text);
  IoResult<ShardCounts> got = count_file(gzip_member(text, level));
  if (expected.error) {
    // A line that fails alone must make the stream fail too, with the same error text.
    SORN_CHECK(!got.ok(), "shard accepted a line that fails on its own");
    if (got.error().text() != *expected.error) {
      SORN_FATAL("shard error \"" + got.error().text() + "\", expected \"" + *expected.error +
                 "\"");
    }
    return;
  }
  if (!got.ok()) SORN_FATAL("shard failed: " + got.error().text());
  SORN_CHECK(got.value().counts == expected.counts.counts, "shard counts differ from line counts");
  SORN_CHECK(got.value().boosts == expected.counts.boosts, "shard credits differ from line counts");
}

}  // namespace sorn::fuzz
