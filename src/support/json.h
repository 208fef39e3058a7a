#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorn {

// What one shard line holds for counting.
struct ShardLineText {
  bool has_text = false;  // the top-level value is an object whose "text" is a string
  std::string text;       // that string with its escapes decoded (the last "text" member wins)
};

// Reads one non-empty shard line (valid UTF-8) as exactly one JSON value, nesting at most 127
// deep. On malformed input returns false and sets `error` to the reader's message followed by
// " at line 1 column {}".
bool read_shard_line(std::string_view line, ShardLineText& out, std::string& error);

// A cursor over one JSON text. Every reading function below returns false on the first error,
// with `message` set and `pos` at the offset where reading stopped.
struct JsonReader {
  std::string_view input;
  std::size_t pos = 0;       // bytes consumed so far
  std::string message;       // the first error's message, empty while there is none
  bool check_utf8 = true;    // read strings must be valid UTF-8 (off for input known to be valid)
  std::string scratch;       // the decoded form of the last read string that held escapes
  std::vector<char> frames;  // the open brackets of the value being skipped
};

// A JSON number as read: an integer within the 64-bit ranges, or a float.
struct JsonNumber {
  enum class Kind { kUnsigned, kNegative, kFloat };
  Kind kind = Kind::kUnsigned;
  std::uint64_t unsigned_value = 0;  // kUnsigned
  std::int64_t negative_value = 0;   // kNegative: below 0
  double float_value = 0;            // kFloat
};

// Records `message` as the error at the current position; always returns false.
bool json_fail(JsonReader& r, const char* message);

// Records `message` as the error at `offset`; always returns false.
bool json_fail_at(JsonReader& r, std::size_t offset, const char* message);

// The error text "{message} at line {L} column {C}" for the position where reading stopped.
std::string json_error_text(const JsonReader& r);

// Consumes white space; returns the next byte without consuming it, or -1 at the end.
inline int json_peek(JsonReader& r) {
  const std::size_t n = r.input.size();
  while (r.pos < n) {
    const char c = r.input[r.pos];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++r.pos;
  }
  return -1;
}

// Reads a string whose opening quote is consumed, with every escape decoded. `out` views the
// input when the string has no escape, `scratch` otherwise (valid until the next read string).
bool json_read_string(JsonReader& r, std::string_view& out);

// Passes over a string whose opening quote is consumed, checking its quotes and escapes only.
bool json_skip_string(JsonReader& r);

// Reads a number that starts at the current byte ('-' or a digit).
bool json_read_number(JsonReader& r, JsonNumber& out);

// Passes over a number that starts at the current byte, checking its syntax only.
bool json_skip_number(JsonReader& r);

// Reads the rest of `true`, `false` or `null` after its consumed first letter.
bool json_read_literal_rest(JsonReader& r, std::string_view rest);

// Skips one value of any depth (white space first) without building it, with the lenient rules
// for values nobody reads.
bool json_skip_value(JsonReader& r);

// After the top-level value: only white space may follow.
bool json_expect_end(JsonReader& r);

}  // namespace sorn
