#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "support/io_error.h"

namespace sorn {

// Streams the decompressed data of the first gzip member of an open file: the header is parsed
// and checked here, the DEFLATE data goes through zlib's raw inflate, and the trailer's CRC-32
// and length are verified. Bytes after the first member are never read.
struct GzipStream {
  enum class Phase { kHeader, kData, kTrailer, kEnded };

  explicit GzipStream(int file_descriptor);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  int fd;                                  // borrowed; closed by the owner
  Phase phase = Phase::kHeader;            // what the next read takes from the file
  std::unique_ptr<unsigned char[]> input;  // compressed bytes read ahead of the inflater
  std::size_t input_pos = 0;               // first unused byte of `input`
  std::size_t input_end = 0;               // one past the last byte read into `input`
  bool input_exhausted = false;            // the file has no more bytes
  z_stream inflater{};                     // valid once `inflater_ready`
  bool inflater_ready = false;
  std::uint32_t data_crc = 0;      // CRC-32 of the data decompressed so far
  std::uint32_t data_length = 0;   // its length modulo 2^32
  std::optional<IoError> failure;  // an error met after some output was already handed out
};

// Size of the compressed-input buffer of a GzipStream.
inline constexpr std::size_t kGzipInputSize = 64 * 1024;

// Decompresses up to `capacity` (> 0) bytes into `out`. Returns how many were written, 0 once
// the member's trailer has been verified, or the error that ends the stream.
IoResult<std::size_t> gzip_read(GzipStream& stream, char* out, std::size_t capacity);

}  // namespace sorn
