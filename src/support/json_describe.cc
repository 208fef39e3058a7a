// How values are written inside "invalid type: {}" and "invalid value: {}".
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/json.h"
#include "support/json_record.h"
#include "support/utf8.h"

namespace sorn {

namespace {

// Integers are written in decimal as read, and floats go through json_describe_float. For example,
// 1.5e2 is read as kFloat and is described as "floating point `150`".
std::string describe_number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::kUnsigned:
      return "integer `" + std::to_string(n.unsigned_value) + "`";
    case JsonNumber::Kind::kNegative:
      return "integer `" + std::to_string(n.negative_value) + "`";
    case JsonNumber::Kind::kFloat:
      break;
  }
  return "floating point `" + json_describe_float(n.float_value) + "`";
}

// Reads the scalar at the cursor whole and describes it.
bool describe_scalar(JsonReader& r, int first, std::string& out) {
  // The first byte is consumed so that a literal's tail can be matched from its second letter.
  ++r.pos;
  switch (first) {
    case '"': {
      std::string_view text;
      if (!json_read_string(r, text)) return false;
      out = "string " + json_describe_string(text);
      return true;
    }
    case 't':
      out = "boolean `true`";
      return json_read_literal_rest(r, "rue");
    case 'f':
      out = "boolean `false`";
      return json_read_literal_rest(r, "alse");
    case 'n':
      out = "null";
      return json_read_literal_rest(r, "ull");
    default:
      break;
  }
  // Any other byte, such as '}' or 'x', cannot start a value. The failure points just past it
  // because it was already consumed.
  if (first != '-' && (first < '0' || first > '9')) return json_fail(r, "expected value");
  // The first byte is put back because json_read_number expects the sign or first digit at the
  // cursor.
  --r.pos;
  JsonNumber number;
  if (!json_read_number(r, number)) return false;
  out = describe_number(number);
  return true;
}

void append_escaped_char(std::string& out, char32_t cp, std::string_view bytes) {
  char buffer[16];
  switch (cp) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case 0:
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    default:
      break;
  }
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
    out += buffer;
  } else {
    out += bytes;
  }
}

}  // namespace

// Shortest round-trip digits are moved to the decimal point given by the exponent. For example,
// -123.45 gives "-1.2345e+02": digits "12345", point 3, so "-123.45". 0.001 gives "1e-03": digits
// "1", point -2, so "0.001".
std::string json_describe_float(double value) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, end - buffer);  // e.g. "-1.2345e+02"
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  // Both signs of zero print as "0e+00", so -0.0 yields "-0".
  if (digits == "0") return out + "0";
  // point is how many digits stand before the decimal point. A value of 1e20 gives point 21
  // against one digit, so twenty zeros are appended.
  const long point = std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10) + 1;
  const long count = static_cast<long>(digits.size());
  if (point >= count) return out + digits + std::string(point - count, '0');
  if (point <= 0) return out + "0." + std::string(-point, '0') + digits;
  return out + digits.substr(0, point) + "." + digits.substr(point);
}

// decode_utf8 advances pos past one code point. The bytes from start to pos are that code point's
// encoding and are reused when it needs no escape.
std::string json_describe_string(std::string_view value) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(value, pos);
    append_escaped_char(out, cp, value.substr(start, pos - start));
  }
  out += '"';
  return out;
}

// Arrays and maps are named by their bracket alone and left unread. A scalar is read whole first,
// so a malformed scalar reports its own syntax error rather than the type error.
bool json_invalid_type(JsonReader& r, const char* expected) {
  const int first = json_peek(r);
  if (first < 0) return json_fail(r, "EOF while parsing a value");
  std::string described;
  if (first == '[') {
    described = "sequence";
  } else if (first == '{') {
    described = "map";
  } else if (!describe_scalar(r, first, described)) {
    return false;
  }
  r.message = "invalid type: " + described + ", expected " + expected;
  return false;
}

}  // namespace sorn
