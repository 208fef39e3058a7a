#include "support/json.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "support/utf8.h"

namespace sorn {

namespace {

constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";

// Bytes that end the plain run of a string: the quote, the backslash and control bytes.
constexpr std::array<bool, 256> make_string_stops() {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}
constexpr std::array<bool, 256> kStringStops = make_string_stops();

// A mask whose lowest set bit lies in the first byte of `word` (in memory order on a little-
// endian machine) that is a quote, a backslash or a control byte; 0 when there is none. Bits
// above the lowest may be spurious.
std::uint64_t string_stop_mask(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t zero_or_control = (word - kOnes * 0x20) & ~word;
  const std::uint64_t zero_quote = (quote - kOnes) & ~quote;
  const std::uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
  return (zero_or_control | zero_quote | zero_backslash) & kHigh;
}

// Offset of the first stop byte at or after `pos`, or the input size. Long plain runs are
// passed over eight bytes at a time.
std::size_t find_string_stop(std::string_view input, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; pos + 8 <= n; pos += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + pos, 8);
      if (const std::uint64_t mask = string_stop_mask(word)) {
        return pos + static_cast<std::size_t>(std::countr_zero(mask) / 8);
      }
    }
  }
  while (pos < n && !kStringStops[bytes[pos]]) ++pos;
  return pos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits of a `\u` escape.
bool read_hex4(JsonReader& r, unsigned& value) {
  if (r.input.size() - r.pos < 4) {
    r.pos = r.input.size();
    return json_fail(r, kEofString);
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(r.input[r.pos++]);
    if (digit < 0) return json_fail(r, kInvalidEscape);
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// Consumes one byte that must be `expected` inside the escape after a leading surrogate.
bool expect_escape_byte(JsonReader& r, char expected) {
  if (r.pos == r.input.size()) return json_fail(r, kEofString);
  if (r.input[r.pos++] != expected) return json_fail(r, kEndOfHexEscape);
  return true;
}

// Decodes a `\u` escape (and the trailing half of a surrogate pair) into `out`.
bool read_unicode_escape(JsonReader& r, std::string& out) {
  unsigned unit = 0;
  if (!read_hex4(r, unit)) return false;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return json_fail(r, kLoneSurrogate);
  char32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    unsigned trail = 0;
    if (!expect_escape_byte(r, '\\') || !expect_escape_byte(r, 'u') || !read_hex4(r, trail)) {
      return false;
    }
    if (trail < 0xDC00 || trail > 0xDFFF) return json_fail(r, kLoneSurrogate);
    cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (trail - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

// Decodes the escape whose backslash is consumed into `out`.
bool read_escape(JsonReader& r, std::string& out) {
  if (r.pos == r.input.size()) return json_fail(r, kEofString);
  const char c = r.input[r.pos++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out.push_back(c);
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      return read_unicode_escape(r, out);
    default:
      return json_fail(r, kInvalidEscape);
  }
}

// Checks the escape whose backslash is consumed, decoding nothing.
bool skip_escape(JsonReader& r) {
  if (r.pos == r.input.size()) return json_fail(r, kEofString);
  switch (r.input[r.pos++]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    case 'u': {
      unsigned ignored = 0;
      return read_hex4(r, ignored);
    }
    default:
      return json_fail(r, kInvalidEscape);
  }
}

// The closing quote at `quote` ends a read string whose content is `out`.
bool finish_string(JsonReader& r, std::size_t quote, std::string_view out) {
  r.pos = quote + 1;
  if (r.check_utf8 && !is_valid_utf8(out)) return json_fail(r, "invalid unicode code point");
  return true;
}

}  // namespace

bool json_fail(JsonReader& r, const char* message) {
  r.message = message;
  return false;
}

bool json_fail_at(JsonReader& r, std::size_t offset, const char* message) {
  r.pos = offset;
  return json_fail(r, message);
}

std::string json_error_text(const JsonReader& r) {
  const std::string_view consumed = r.input.substr(0, r.pos);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = consumed.find('\n'); i != std::string_view::npos;
       i = consumed.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  return r.message + " at line " + std::to_string(line) + " column " +
         std::to_string(r.pos - line_start);
}

bool json_read_string(JsonReader& r, std::string_view& out) {
  const std::size_t start = r.pos;
  std::size_t stop = find_string_stop(r.input, start);
  if (stop < r.input.size() && r.input[stop] == '"') {
    out = r.input.substr(start, stop - start);
    return finish_string(r, stop, out);
  }
  r.scratch.assign(r.input.data() + start, stop - start);
  for (;;) {
    if (stop == r.input.size()) return json_fail_at(r, stop, kEofString);
    const char c = r.input[stop];
    if (c == '"') break;
    if (c != '\\') return json_fail_at(r, stop + 1, kControl);
    r.pos = stop + 1;
    if (!read_escape(r, r.scratch)) return false;
    stop = find_string_stop(r.input, r.pos);
    r.scratch.append(r.input.data() + r.pos, stop - r.pos);
  }
  out = r.scratch;
  return finish_string(r, stop, out);
}

bool json_skip_string(JsonReader& r) {
  for (;;) {
    r.pos = find_string_stop(r.input, r.pos);
    if (r.pos == r.input.size()) return json_fail(r, kEofString);
    const char c = r.input[r.pos];
    if (c == '"') {
      ++r.pos;
      return true;
    }
    if (c != '\\') return json_fail(r, kControl);  // the control byte stays unconsumed
    ++r.pos;
    if (!skip_escape(r)) return false;
  }
}

bool json_read_literal_rest(JsonReader& r, std::string_view rest) {
  for (char expected : rest) {
    if (r.pos == r.input.size()) return json_fail(r, "EOF while parsing a value");
    if (r.input[r.pos++] != expected) return json_fail(r, "expected ident");
  }
  return true;
}

bool json_expect_end(JsonReader& r) {
  if (json_peek(r) < 0) return true;
  ++r.pos;
  return json_fail(r, "trailing characters");
}

}  // namespace sorn
