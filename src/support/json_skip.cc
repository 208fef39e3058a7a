// Skipping a value that nobody reads: iterative, so that any depth of nesting is passed over
// with one small stack of open brackets, and lenient in the ways its rules allow (no UTF-8
// check, no surrogate pairing, no number range).
#include "support/json.h"

namespace sorn {

namespace {

// Passes over one scalar, or opens one bracket (pushed on `r.frames`); `opened` tells which.
bool skip_value_start(JsonReader& r, bool& opened) {
  const int c = json_peek(r);
  if (c < 0) return json_fail(r, "EOF while parsing a value");
  opened = false;
  switch (c) {
    case 'n':
      ++r.pos;
      return json_read_literal_rest(r, "ull");
    case 't':
      ++r.pos;
      return json_read_literal_rest(r, "rue");
    case 'f':
      ++r.pos;
      return json_read_literal_rest(r, "alse");
    case '"':
      ++r.pos;
      return json_skip_string(r);
    case '[':
    case '{':
      ++r.pos;
      r.frames.push_back(static_cast<char>(c));
      opened = true;
      return true;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return json_skip_number(r);
      ++r.pos;
      return json_fail(r, "expected value");
  }
}

// After a value or an opening bracket: closes finished brackets and takes one comma. Sets
// `done` when the outermost bracket has closed.
bool skip_separators(JsonReader& r, bool accept_comma, bool& done) {
  for (;;) {
    const char frame = r.frames.back();
    const int c = json_peek(r);
    if (c < 0) {
      return json_fail(r,
                       frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
    }
    if (c == ',' && accept_comma) {
      ++r.pos;
      return true;
    }
    if (c == (frame == '[' ? ']' : '}')) {
      ++r.pos;
      r.frames.pop_back();
      done = r.frames.empty();
      if (done) return true;
      accept_comma = true;
      continue;
    }
    if (!accept_comma) return true;
    ++r.pos;
    return json_fail(r, frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
  }
}

// Passes over the key and colon of a member of a skipped object.
bool skip_key(JsonReader& r) {
  int c = json_peek(r);
  if (c < 0) return json_fail(r, "EOF while parsing an object");
  ++r.pos;
  if (c != '"') return json_fail(r, "key must be a string");
  if (!json_skip_string(r)) return false;
  c = json_peek(r);
  if (c < 0) return json_fail(r, "EOF while parsing an object");
  ++r.pos;
  if (c != ':') return json_fail(r, "expected `:`");
  return true;
}

}  // namespace

bool json_skip_value(JsonReader& r) {
  r.frames.clear();
  for (;;) {
    bool opened = false;
    if (!skip_value_start(r, opened)) return false;
    if (r.frames.empty()) return true;
    bool done = false;
    if (!skip_separators(r, !opened, done)) return false;
    if (done) return true;
    if (r.frames.back() == '{' && !skip_key(r)) return false;
  }
}

}  // namespace sorn
