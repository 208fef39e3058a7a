// Builders of gzip files for the gzip and shard tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace sorn::testing_gzip {

// Optional header fields of a built member.
struct GzipHeaderFields {
  std::optional<std::string> extra = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> comment = std::nullopt;
  bool header_crc = false;
};

// Raw DEFLATE data of `data`.
inline std::string deflate_raw(std::string_view data, int level = 6) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void append_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::uint32_t crc_of(std::string_view bytes) {
  return crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

// The header of a member with the given optional fields.
inline std::string gzip_header(const GzipHeaderFields& fields = {}) {
  unsigned char flags = (fields.header_crc ? 0x02 : 0) | (fields.extra ? 0x04 : 0) |
                        (fields.name ? 0x08 : 0) | (fields.comment ? 0x10 : 0);
  std::string out = {'\x1F', '\x8B', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, '\x03'};
  if (fields.extra) {
    append_le(out, static_cast<std::uint32_t>(fields.extra->size()), 2);
    out += *fields.extra;
  }
  if (fields.name) out += *fields.name + std::string(1, '\0');
  if (fields.comment) out += *fields.comment + std::string(1, '\0');
  if (fields.header_crc) append_le(out, crc_of(out) & 0xFFFF, 2);
  return out;
}

// A whole gzip member holding `data`.
inline std::string gzip_member(std::string_view data, const GzipHeaderFields& fields = {}) {
  std::string out = gzip_header(fields) + deflate_raw(data);
  append_le(out, crc_of(data), 4);
  append_le(out, static_cast<std::uint32_t>(data.size()), 4);
  return out;
}

// Writes `bytes` to a fresh file in the test temporary directory and returns its path.
inline std::string write_temp_file(std::string_view bytes) {
  static std::atomic<int> serial{0};
  std::string path = ::testing::TempDir() + "sorn_gzip_" + std::to_string(getpid()) + "_" +
                     std::to_string(serial++) + ".gz";
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  return path;
}

}  // namespace sorn::testing_gzip
