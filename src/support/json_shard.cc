// One shard line: every value is read with the strict rules, nesting at most 127 deep, and only
// the string under "text" of the top-level object is kept.
#include <string>

#include "support/json.h"

namespace sorn {

namespace {

constexpr int kMaxDepth = 127;

bool read_value(JsonReader& r, int depth);

bool read_array(JsonReader& r, int depth) {
  int c = json_peek(r);
  if (c < 0) return json_fail(r, "EOF while parsing a list");
  if (c == ']') {
    ++r.pos;
    return true;
  }
  for (;;) {
    if (!read_value(r, depth)) return false;
    c = json_peek(r);
    if (c < 0) return json_fail(r, "EOF while parsing a list");
    ++r.pos;
    if (c == ']') return true;
    if (c != ',') return json_fail(r, "expected `,` or `]`");
    if (json_peek(r) == ']') {
      ++r.pos;
      return json_fail(r, "trailing comma");
    }
  }
}

// Reads the value of a top-level "text" member into `capture` when it is a string.
bool read_text_member(JsonReader& r, int depth, ShardLineText& capture) {
  capture.has_text = false;
  if (json_peek(r) != '"') return read_value(r, depth);
  ++r.pos;
  std::string_view text;
  if (!json_read_string(r, text)) return false;
  if (text.data() == r.scratch.data()) {
    capture.text.swap(r.scratch);
  } else {
    capture.text.assign(text);
  }
  capture.has_text = true;
  return true;
}

// Reads an object whose '{' is consumed; `capture` is set for the top-level object only.
bool read_object(JsonReader& r, int depth, ShardLineText* capture) {
  int c = json_peek(r);
  if (c < 0) return json_fail(r, "EOF while parsing an object");
  if (c == '}') {
    ++r.pos;
    return true;
  }
  for (;;) {
    ++r.pos;
    if (c != '"') return json_fail(r, "key must be a string");
    std::string_view key;
    if (!json_read_string(r, key)) return false;
    const bool is_text = capture != nullptr && key == "text";
    c = json_peek(r);
    if (c < 0) return json_fail(r, "EOF while parsing an object");
    ++r.pos;
    if (c != ':') return json_fail(r, "expected `:`");
    if (!(is_text ? read_text_member(r, depth, *capture) : read_value(r, depth))) return false;
    c = json_peek(r);
    if (c < 0) return json_fail(r, "EOF while parsing an object");
    ++r.pos;
    if (c == '}') return true;
    if (c != ',') return json_fail(r, "expected `,` or `}`");
    c = json_peek(r);
    if (c < 0) return json_fail(r, "EOF while parsing a value");
    if (c == '}') {
      ++r.pos;
      return json_fail(r, "trailing comma");
    }
  }
}

bool read_value(JsonReader& r, int depth) {
  const int c = json_peek(r);
  if (c < 0) return json_fail(r, "EOF while parsing a value");
  ++r.pos;
  switch (c) {
    case '{':
    case '[':
      if (depth >= kMaxDepth) return json_fail(r, "recursion limit exceeded");
      return c == '{' ? read_object(r, depth + 1, nullptr) : read_array(r, depth + 1);
    case '"': {
      std::string_view ignored;
      return json_read_string(r, ignored);
    }
    case 't':
      return json_read_literal_rest(r, "rue");
    case 'f':
      return json_read_literal_rest(r, "alse");
    case 'n':
      return json_read_literal_rest(r, "ull");
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        --r.pos;
        JsonNumber ignored;
        return json_read_number(r, ignored);
      }
      return json_fail(r, "expected value");
  }
}

}  // namespace

bool read_shard_line(std::string_view line, ShardLineText& out, std::string& error) {
  // The decoding buffer is kept per thread so that lines with escapes allocate nothing.
  thread_local std::string scratch;
  JsonReader r;
  r.input = line;
  r.check_utf8 = false;  // the line is known to be valid UTF-8
  r.scratch.swap(scratch);
  out.has_text = false;
  bool ok;
  if (json_peek(r) == '{') {
    ++r.pos;
    ok = read_object(r, 1, &out);
  } else {
    ok = read_value(r, 0);
  }
  ok = ok && json_expect_end(r);
  r.scratch.swap(scratch);
  if (!ok) {
    out.has_text = false;
    error = json_error_text(r);
  }
  return ok;
}

}  // namespace sorn
