/*
 * Implements the GPT-2 byte-level scheme, in which each of the 256 byte values is shown as a
 * printable character, and converts in both directions. The table and its reverse map are each
 * built once, on first use, through function-local statics. Encoding copies precomputed UTF-8
 * forms of one or two bytes per byte. Decoding looks characters up in a dense array indexed by
 * code point instead of the hash map. A character that stands for no byte either makes
 * token_string_to_bytes fail or is copied through as its own UTF-8 by write_mapped_string_bytes.
 */
#include "bpe/bytelevel.h"

#include <cstring>

#include "support/fatal.h"
#include "support/utf8.h"

namespace sorn {

namespace {

// 94 + 12 + 82 = 188 bytes stand for themselves; the other 68 (0x00 to 0x20, 0x7F to 0xA0 and
// 0xAD) get code points from 256 upward.
bool stands_for_itself(unsigned byte) {
  return (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || byte >= 0xAE;
}

bool is_scalar_value(char32_t cp) { return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF); }

// The UTF-8 form of every byte's character, one or two bytes, ready to copy.
struct MappedBytes {
  std::array<std::array<char, 2>, 256> utf8;
  std::array<std::uint8_t, 256> length;
};

MappedBytes build_mapped_bytes() {
  MappedBytes mapped{};
  const ByteToCharTable& table = BYTE_TO_CHAR();
  for (unsigned b = 0; b < 256; ++b) {
    std::string form;
    append_utf8(form, table[b]);
    // The largest table code point is U+0143, below U+0800, so two UTF-8 bytes always suffice.
    SORN_CHECK(form.size() <= 2, "byte-level character takes at most two UTF-8 bytes");
    std::memcpy(mapped.utf8[b].data(), form.data(), form.size());
    mapped.length[b] = static_cast<std::uint8_t>(form.size());
  }
  return mapped;
}

const MappedBytes& mapped_bytes() {
  static const MappedBytes mapped = build_mapped_bytes();
  return mapped;
}

// Byte of each code point below kDenseLimit, or kNoByte. Every table character lies below it.
constexpr char32_t kDenseLimit = 0x144;
constexpr std::int16_t kNoByte = -1;
using DenseCharToByte = std::array<std::int16_t, kDenseLimit>;

DenseCharToByte build_dense_char_to_byte() {
  DenseCharToByte dense;
  dense.fill(kNoByte);
  for (const auto& [cp, byte] : CHAR_TO_BYTE()) {
    SORN_CHECK(cp < kDenseLimit, "byte-level character below U+0144");
    dense[cp] = byte;
  }
  return dense;
}

const DenseCharToByte& dense_char_to_byte() {
  static const DenseCharToByte dense = build_dense_char_to_byte();
  return dense;
}

}  // namespace

ByteToCharTable build_byte_to_char_table() {
  ByteToCharTable table{};
  // Extra code points are handed out in byte order: byte 0x00 gets U+0100, and space (0x20), the
  // 33rd such byte, gets U+0120.
  char32_t next_extra = 256;
  for (unsigned b = 0; b < 256; ++b) {
    char32_t cp = stands_for_itself(b) ? char32_t(b) : next_extra++;
    SORN_CHECK(is_scalar_value(cp), "valid codepoint");
    table[b] = cp;
  }
  return table;
}

CharToByteMap build_char_to_byte_map(const ByteToCharTable& table) {
  CharToByteMap map;
  map.reserve(256);
  // The table's 256 characters are distinct, so each emplace inserts a new key.
  for (unsigned b = 0; b < 256; ++b) map.emplace(table[b], static_cast<std::uint8_t>(b));
  return map;
}

const ByteToCharTable& BYTE_TO_CHAR() {
  static const ByteToCharTable table = build_byte_to_char_table();
  return table;
}

const CharToByteMap& CHAR_TO_BYTE() {
  static const CharToByteMap map = build_char_to_byte_map(BYTE_TO_CHAR());
  return map;
}

void bytes_to_mapped_string(std::string_view bytes, std::string& out) {
  const MappedBytes& mapped = mapped_bytes();
  out.clear();
  // Each byte becomes at most two output bytes; reserve only when needed, so a reused out keeps
  // any larger capacity.
  if (out.capacity() < 2 * bytes.size()) out.reserve(2 * bytes.size());
  out.resize(2 * bytes.size());
  char* dst = out.data();
  for (unsigned char b : bytes) {
    // Copying both bytes always is cheaper than branching on the length.
    std::memcpy(dst, mapped.utf8[b].data(), 2);
    // Advancing by the real length lets the next copy overwrite the spare byte; at byte k the
    // pointer is at most 2k, so even the last two-byte copy stays within 2 * size.
    dst += mapped.length[b];
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string mapped_string_to_bytes(std::string_view text) {
  // No character gives more bytes than its own UTF-8 form, so text.size() bounds the output.
  std::string bytes(text.size(), '\0');
  char* end = write_mapped_string_bytes(text, bytes.data());
  bytes.resize(static_cast<std::size_t>(end - bytes.data()));
  return bytes;
}

bool token_string_to_bytes(std::string_view token, std::string& out) {
  const DenseCharToByte& dense = dense_char_to_byte();
  out.resize(token.size());  // never fewer bytes than characters
  std::size_t size = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(token.data());
  for (std::size_t pos = 0; pos < token.size();) {
    unsigned char lead = p[pos];
    char32_t cp = lead;
    if (lead >= 0x80) {
      if (lead >= 0xE0) return false;  // every table character takes two bytes or one
      // For example, C4 A0 decodes to (0x04 << 6) | 0x20 = U+0120, which maps back to byte 0x20.
      cp = (char32_t(lead & 0x1F) << 6) | (p[pos + 1] & 0x3F);
    }
    // An ASCII character outside the table, such as a plain space, fails here, whereas
    // write_mapped_string_bytes copies it through.
    if (cp >= kDenseLimit || dense[cp] == kNoByte) return false;
    out[size++] = static_cast<char>(dense[cp]);
    pos += lead < 0x80 ? 1 : 2;
  }
  out.resize(size);
  return true;
}

char* write_mapped_string_bytes(std::string_view text, char* dst) {
  const DenseCharToByte& dense = dense_char_to_byte();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    unsigned char lead = p[pos];
    if (lead < 0x80) {  // an ASCII character stands for itself, in the table or not
      *dst++ = static_cast<char>(lead);
      ++pos;
    } else if (lead < 0xE0) {  // every table character takes two bytes or one
      char32_t cp = (char32_t(lead & 0x1F) << 6) | (p[pos + 1] & 0x3F);
      if (cp < kDenseLimit && dense[cp] != kNoByte) {
        *dst++ = static_cast<char>(dense[cp]);
      } else {
        std::memcpy(dst, p + pos, 2);
        dst += 2;
      }
      pos += 2;
    } else {
      // Three- and four-byte sequences are never table characters and are copied whole.
      std::size_t length = utf8_sequence_length(lead);
      std::memcpy(dst, p + pos, length);
      dst += length;
      pos += length;
    }
  }
  return dst;
}

}  // namespace sorn
