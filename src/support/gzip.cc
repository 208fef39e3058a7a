/*
 * Implements gzip_read as steps through GzipStream::phase: header, then data, then trailer, then
 * ended. The header is parsed byte by byte through a cursor that keeps a running CRC. zlib then
 * inflates the raw DEFLATE data, and the CRC-32 and length of the output build up for the trailer
 * check. Every read of the file goes through the stream's one input buffer via fill_input:
 * take_byte serves the header and the trailer, and inflate_into hands the buffer to zlib. An error
 * is kept in `failure`, so every later call returns it again.
 */
#include "support/gzip.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "support/fatal.h"

namespace sorn {

namespace {

// These are bits of the gzip FLG byte. The text bit, bit 0, is accepted but ignored.
constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kReservedFlags = 0xE0;
// A name or comment may hold up to 65535 non-NUL bytes before its terminator. The byte at index
// 65535 must be the NUL, or the header is rejected.
constexpr std::size_t kMaxHeaderField = 65535;

IoError invalid_header() { return IoError::invalid_input("invalid gzip header"); }
IoError field_too_long() { return IoError::invalid_input("gzip header field too long"); }
IoError checksum_mismatch() {
  return IoError::invalid_input("corrupt gzip stream does not have a matching checksum");
}
IoError corrupt_deflate() { return IoError::invalid_input("corrupt deflate stream"); }

// Reads the next block of the file into the (fully consumed) input buffer.
std::optional<IoError> fill_input(GzipStream& stream) {
  for (;;) {
    // A positive read overwrites the buffer from offset 0, so any unused bytes left in it would be
    // lost. Reads interrupted by a signal are retried.
    ssize_t got = read(stream.fd, stream.input.get(), kGzipInputSize);
    if (got > 0) {
      stream.input_pos = 0;
      stream.input_end = static_cast<std::size_t>(got);
      return std::nullopt;
    }
    if (got == 0) {
      // The end of the file is not an error here. Callers see it as input_pos still equal to
      // input_end.
      stream.input_exhausted = true;
      return std::nullopt;
    }
    if (errno != EINTR) return IoError::from_errno(errno);
  }
}

// Takes one byte of the file; the file ending here is an error.
std::optional<IoError> take_byte(GzipStream& stream, unsigned char& byte) {
  if (stream.input_pos == stream.input_end) {
    if (!stream.input_exhausted) {
      if (auto error = fill_input(stream)) return error;
    }
    if (stream.input_pos == stream.input_end) return IoError::unexpected_eof();
  }
  byte = stream.input[stream.input_pos++];
  return std::nullopt;
}

// Header bytes taken one by one, with the running CRC-32 that the header checksum covers.
struct HeaderCursor {
  GzipStream& stream;
  // crc32 with a null buffer returns the CRC's starting value.
  uLong crc = crc32(0, Z_NULL, 0);

  std::optional<IoError> take(unsigned char& byte) {
    if (auto error = take_byte(stream, byte)) return error;
    crc = crc32(crc, &byte, 1);
    return std::nullopt;
  }
};

std::optional<IoError> skip_extra_field(HeaderCursor& cursor) {
  unsigned char low = 0, high = 0;
  if (auto error = cursor.take(low)) return error;
  if (auto error = cursor.take(high)) return error;
  // The length of the extra field is stored low byte first.
  std::size_t length = low | (std::size_t{high} << 8);
  unsigned char byte = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (auto error = cursor.take(byte)) return error;
  }
  return std::nullopt;
}

std::optional<IoError> skip_zero_terminated(HeaderCursor& cursor) {
  unsigned char byte = 0;
  for (std::size_t length = 0;; ++length) {
    if (auto error = cursor.take(byte)) return error;
    if (byte == 0) return std::nullopt;
    if (length == kMaxHeaderField) return field_too_long();
  }
}

std::optional<IoError> check_header_crc(HeaderCursor& cursor) {
  // The checksum covers the low 16 bits of the CRC-32 of all header bytes before it. It is read
  // before the two checksum bytes are taken, because take folds every byte it takes into crc.
  auto expected = static_cast<unsigned>(cursor.crc & 0xFFFF);
  unsigned char low = 0, high = 0;
  if (auto error = cursor.take(low)) return error;
  if (auto error = cursor.take(high)) return error;
  if ((low | (unsigned{high} << 8)) != expected) return checksum_mismatch();
  return std::nullopt;
}

// Whether byte `index` of the fixed ten-byte header can start a gzip member.
bool fixed_header_byte_valid(std::size_t index, unsigned char byte) {
  // The accepted values are the two magic bytes, method 8 (DEFLATE), and reserved flag bits all
  // zero. The modification time, extra flags and OS bytes may hold any value.
  switch (index) {
    case 0:
      return byte == 0x1F;
    case 1:
      return byte == 0x8B;
    case 2:
      return byte == 8;
    case 3:
      return (byte & kReservedFlags) == 0;
    default:
      return true;
  }
}

std::optional<IoError> read_header(GzipStream& stream) {
  HeaderCursor cursor{stream};
  unsigned char fixed[10];
  for (std::size_t i = 0; i < sizeof fixed; ++i) {
    if (auto error = cursor.take(fixed[i])) return error;
    // A file that is not gzip is told apart as soon as its first bytes show it.
    if (!fixed_header_byte_valid(i, fixed[i])) return invalid_header();
  }
  unsigned char flags = fixed[3];
  if (flags & kFlagExtra) {
    if (auto error = skip_extra_field(cursor)) return error;
  }
  if (flags & kFlagName) {
    if (auto error = skip_zero_terminated(cursor)) return error;
  }
  if (flags & kFlagComment) {
    if (auto error = skip_zero_terminated(cursor)) return error;
  }
  if (flags & kFlagHeaderCrc) return check_header_crc(cursor);
  return std::nullopt;
}

std::optional<IoError> read_le32(GzipStream& stream, std::uint32_t& value) {
  value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    unsigned char byte = 0;
    if (auto error = take_byte(stream, byte)) return error;
    value |= std::uint32_t{byte} << shift;
  }
  return std::nullopt;
}

std::optional<IoError> read_trailer(GzipStream& stream) {
  std::uint32_t crc = 0, length = 0;
  if (auto error = read_le32(stream, crc)) return error;
  if (auto error = read_le32(stream, length)) return error;
  if (crc != stream.data_crc || length != stream.data_length) return checksum_mismatch();
  return std::nullopt;
}

std::optional<IoError> start_inflater(GzipStream& stream) {
  // Negative window bits select raw DEFLATE with a 32 KiB window, since the gzip header and
  // trailer are handled here rather than by zlib. Any status other than OK or out of memory stops
  // the process.
  int status = inflateInit2(&stream.inflater, -MAX_WBITS);
  if (status == Z_MEM_ERROR) return IoError::out_of_memory();
  SORN_CHECK(status == Z_OK, "zlib inflateInit2 failed");
  stream.inflater_ready = true;
  return std::nullopt;
}

// The error that an inflate status means, given whether the file has ended, or nothing.
std::optional<IoError> inflate_error(int status, bool input_exhausted) {
  switch (status) {
    case Z_OK:
    case Z_STREAM_END:
      return std::nullopt;
    // Z_BUF_ERROR means inflate could make no progress. Once the file has ended, that means the
    // DEFLATE data was cut short. Otherwise the loop reads more input and tries again.
    case Z_BUF_ERROR:
      if (input_exhausted) return IoError::unexpected_eof();
      return std::nullopt;
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
      return corrupt_deflate();
    case Z_MEM_ERROR:
      return IoError::out_of_memory();
    default:
      SORN_FATAL("zlib inflate reported an inconsistent stream");
  }
}

// Inflates until `out` is full, the DEFLATE data ends (phase becomes kTrailer) or an error is
// met (kept in `failure`). Returns the number of bytes written.
std::size_t inflate_into(GzipStream& stream, char* out, std::size_t capacity) {
  z_stream& z = stream.inflater;
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(capacity);
  while (z.avail_out > 0) {
    if (stream.input_pos == stream.input_end && !stream.input_exhausted) {
      if ((stream.failure = fill_input(stream))) break;
    }
    z.next_in = stream.input.get() + stream.input_pos;
    z.avail_in = static_cast<uInt>(stream.input_end - stream.input_pos);
    int status = inflate(&z, Z_NO_FLUSH);
    // Bytes that zlib did not consume stay in the buffer. The trailer that follows the DEFLATE end
    // is read from there by take_byte.
    stream.input_pos = stream.input_end - z.avail_in;
    if ((stream.failure = inflate_error(status, stream.input_exhausted))) break;
    if (status == Z_STREAM_END) {
      stream.phase = GzipStream::Phase::kTrailer;
      break;
    }
  }
  std::size_t produced = capacity - z.avail_out;
  // The output is counted even when the loop stopped on an error. The length wraps modulo 2^32, as
  // the trailer's length field does.
  stream.data_crc = crc32(stream.data_crc, reinterpret_cast<const Bytef*>(out), produced);
  stream.data_length += static_cast<std::uint32_t>(produced);
  return produced;
}

}  // namespace

// The input buffer is allocated once, here, and is reused for every read.
GzipStream::GzipStream(int file_descriptor)
    : fd(file_descriptor), input(new unsigned char[kGzipInputSize]) {}

GzipStream::~GzipStream() {
  // inflateEnd is called only when inflateInit2 succeeded.
  if (inflater_ready) inflateEnd(&inflater);
}

IoResult<std::size_t> gzip_read(GzipStream& stream, char* out, std::size_t capacity) {
  // The upper bound exists because zlib's avail_out is a uInt.
  SORN_CHECK(capacity > 0 && capacity <= UINT_MAX, "gzip_read capacity out of range");
  if (stream.failure) return *stream.failure;
  if (stream.phase == GzipStream::Phase::kHeader) {
    if ((stream.failure = read_header(stream))) return *stream.failure;
    if ((stream.failure = start_inflater(stream))) return *stream.failure;
    stream.phase = GzipStream::Phase::kData;
  }
  if (stream.phase == GzipStream::Phase::kData) {
    std::size_t produced = inflate_into(stream, out, capacity);
    // Output is returned even when an error was met partway. For example, a call that writes 100
    // bytes before hitting corrupt data returns 100, and the next call returns the stored error.
    if (produced > 0) return produced;
    if (stream.failure) return *stream.failure;
  }
  // When inflate reaches the end of the DEFLATE data without writing a byte, the trailer is
  // checked in this same call. Otherwise it is checked on the next call.
  if (stream.phase == GzipStream::Phase::kTrailer) {
    if ((stream.failure = read_trailer(stream))) return *stream.failure;
    stream.phase = GzipStream::Phase::kEnded;
  }
  // After the trailer has been verified, this and every later call return 0.
  return std::size_t{0};
}

}  // namespace sorn
