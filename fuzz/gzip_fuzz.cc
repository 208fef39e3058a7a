#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_targets.h"
#include "memory_file.h"
#include "support/fatal.h"
#include "support/gzip.h"

namespace sorn::fuzz {
namespace {

// Output beyond this is not compared, so that small inputs that inflate hugely stay quick.
constexpr std::size_t kOutputLimit = 4 << 20;

// A file in memory holding `data`, positioned at its start.
int memory_file(std::string_view data) {
  const int fd = new_memory_file("gzip_fuzz");
  SORN_CHECK(fd >= 0, "new_memory_file");
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    SORN_CHECK(n > 0, "write to the memory file");
    written += static_cast<std::size_t>(n);
  }
  SORN_CHECK(lseek(fd, 0, SEEK_SET) == 0, "lseek");
  return fd;
}

// The decompressed data of the first member, or nothing when the stream fails; also nothing
// when the output passes the limit (`truncated` is then set).
struct Decoded {
  std::optional<std::string> data;
  bool truncated = false;
};

Decoded decode_with_stream(std::string_view file, std::size_t capacity) {
  const int fd = memory_file(file);
  Decoded result;
  std::string out;
  std::string buffer(capacity, '\0');
  GzipStream stream(fd);
  for (;;) {
    IoResult<std::size_t> got = gzip_read(stream, buffer.data(), capacity);
    if (!got.ok()) {
      SORN_CHECK(!got.error().text().empty(), "gzip error without text");
      break;
    }
    if (got.value() == 0) {
      result.data = std::move(out);
      break;
    }
    SORN_CHECK(got.value() <= capacity, "gzip_read wrote past its capacity");
    out.append(buffer, 0, got.value());
    if (out.size() > kOutputLimit) {
      result.truncated = true;
      break;
    }
  }
  close(fd);
  return result;
}

// zlib's own gzip decoder over the first member.
Decoded decode_with_zlib(std::string_view file) {
  z_stream z{};
  SORN_CHECK(inflateInit2(&z, 16 + MAX_WBITS) == Z_OK, "inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
  z.avail_in = static_cast<uInt>(file.size());
  Decoded result;
  std::string out;
  char buffer[4096];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (status == Z_STREAM_END) {
      result.data = std::move(out);
      break;
    }
    if (out.size() > kOutputLimit) {
      result.truncated = true;
      break;
    }
    if (status != Z_OK) break;
  }
  inflateEnd(&z);
  return result;
}

}  // namespace

void fuzz_gzip_stream(std::string_view data) {
  const Decoded small = decode_with_stream(data, 1 + data.size() % 31);
  const Decoded large = decode_with_stream(data, 1 << 16);
  const Decoded expected = decode_with_zlib(data);
  if (small.truncated || large.truncated || expected.truncated) return;
  SORN_CHECK(small.data == large.data, "gzip output depends on the read size");
  SORN_CHECK(large.data.has_value() == expected.data.has_value(),
             large.data ? "gzip stream accepts what zlib refuses"
                        : "gzip stream refuses what zlib accepts");
  SORN_CHECK(large.data == expected.data, "gzip output differs from zlib's");
}

}  // namespace sorn::fuzz
