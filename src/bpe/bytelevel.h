#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"

namespace sorn {

// The printable character that stands for each byte value (the GPT-2 byte-level scheme).
using ByteToCharTable = std::array<char32_t, 256>;
// The reverse of ByteToCharTable: each of its 256 characters to its byte.
using CharToByteMap = absl::flat_hash_map<char32_t, std::uint8_t>;

// Computes the byte-to-character table from the GPT-2 rule.
ByteToCharTable build_byte_to_char_table();

// Computes the reverse of `table`.
CharToByteMap build_char_to_byte_map(const ByteToCharTable& table);

// The process-wide byte-to-character table, built once on first use.
const ByteToCharTable& BYTE_TO_CHAR();

// The process-wide character-to-byte map, built once on first use.
const CharToByteMap& CHAR_TO_BYTE();

// Replaces the contents of `out` with the byte-level form of `bytes`, keeping its capacity.
void bytes_to_mapped_string(std::string_view bytes, std::string& out);

// The bytes behind the characters of the valid UTF-8 `text`; a character without a byte
// gives its own UTF-8 bytes.
std::string mapped_string_to_bytes(std::string_view text);

// Replaces the contents of `out` with the bytes behind the characters of the valid UTF-8
// `token`; false, with `out` unspecified, when a character of it stands for no byte.
bool token_string_to_bytes(std::string_view token, std::string& out);

// Writes the bytes of `mapped_string_to_bytes(text)` to `dst`, which has room for
// `text.size()` bytes (never fewer are needed); returns the end of what it wrote.
char* write_mapped_string_bytes(std::string_view text, char* dst);

}  // namespace sorn
