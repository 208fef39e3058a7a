/*
 * Reads records and typed scalars from a JsonReader, with messages for wrong types, bad lengths,
 * and missing or duplicate fields. json_read_record dispatches on the opening bracket to the array
 * form, where fields come by position, or to the object form, where keys are looked up in the
 * spec's field table. Both forms call read_field with the cursor before each field's value. The
 * list and map steps underneath serve callers too. The caller opens with json_begin_list or
 * json_begin_map, then calls json_next_element or json_next_key with first set only on the first
 * call, until more comes back false.
 */
#include "support/json_record.h"

#include <cstdint>
#include <string>

namespace sorn {

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";

// Takes a built message, for errors that carry field names or counts.
bool fail_with(JsonReader& r, std::string message) {
  r.message = std::move(message);
  return false;
}

// After the last field of an array form: only its `]` may follow.
bool end_array_form(JsonReader& r) {
  // For three fields, [1,2,3] passes and [1,2,3,] fails with "trailing comma". [1,2,3,4] and any
  // other byte fail with "trailing characters" one past the offending byte.
  int c = json_peek(r);
  if (c < 0) return json_fail(r, kEofList);
  ++r.pos;
  if (c == ']') return true;
  if (c == ',') {
    c = json_peek(r);
    if (c >= 0) ++r.pos;
    if (c == ']') return json_fail(r, "trailing comma");
  }
  return json_fail(r, "trailing characters");
}

bool read_array_form(JsonReader& r, const JsonRecordSpec& spec,
                     absl::FunctionRef<bool(std::size_t)> read_field) {
  // count is the number of fields read so far. With 3 fields of which 2 are required, [1,2] passes
  // and [1] fails with "invalid length 1".
  for (std::size_t count = 0;; ++count) {
    bool more = false;
    if (!json_next_element(r, count == 0, more)) return false;
    if (!more) {
      if (count >= spec.required) return true;
      return fail_with(
          r, "invalid length " + std::to_string(count) + ", expected " + spec.length_expected);
    }
    if (!read_field(count)) return false;
    // After the last field in the table, the list must close.
    if (count + 1 == spec.field_count) return end_array_form(r);
  }
}

// Index of the field named `key`, or the field count when it names none.
std::size_t find_field(const JsonRecordSpec& spec, std::string_view key) {
  std::size_t i = 0;
  while (i < spec.field_count && key != spec.fields[i]) ++i;
  return i;
}

bool fail_duplicate(JsonReader& r, const char* field) {
  // A '}' right after the repeated key is consumed, moving the error position past it.
  if (json_peek(r) == '}') ++r.pos;
  return fail_with(r, std::string("duplicate field `") + field + "`");
}

// Only the first `required` fields are checked, in table order, so the earliest missing one is
// named. seen has one bit per field, so field indexes must stay below 32.
bool check_required(JsonReader& r, const JsonRecordSpec& spec, std::uint32_t seen) {
  for (std::size_t i = 0; i < spec.required; ++i) {
    if (!(seen & (1u << i))) {
      return fail_with(r, std::string("missing field `") + spec.fields[i] + "`");
    }
  }
  return true;
}

bool read_object_form(JsonReader& r, const JsonRecordSpec& spec,
                      absl::FunctionRef<bool(std::size_t)> read_field) {
  std::uint32_t seen = 0;
  for (bool first = true;; first = false) {
    bool more = false;
    std::string_view key;
    if (!json_next_key(r, first, key, more)) return false;
    if (!more) return check_required(r, spec, seen);
    // key may view scratch, so it is looked up before any later string read replaces it.
    const std::size_t field = find_field(spec, key);
    if (field == spec.field_count) {
      // Values of unknown keys are skipped without being built.
      if (!json_read_colon(r) || !json_skip_value(r)) return false;
      continue;
    }
    // A repeated known key fails before its value is read.
    if (seen & (1u << field)) return fail_duplicate(r, spec.fields[field]);
    seen |= 1u << field;
    if (!json_read_colon(r) || !read_field(field)) return false;
  }
}

}  // namespace

bool json_read_record(JsonReader& r, const JsonRecordSpec& spec,
                      absl::FunctionRef<bool(std::size_t)> read_field) {
  const int c = json_peek(r);
  if (c == '[') {
    ++r.pos;
    return read_array_form(r, spec, read_field);
  }
  // For array_only specs, '{' falls through to "invalid type: map".
  if (c == '{' && !spec.array_only) {
    ++r.pos;
    return read_object_form(r, spec, read_field);
  }
  return json_invalid_type(r, spec.expected);
}

bool json_read_u32(JsonReader& r, std::uint32_t& out) {
  const int c = json_peek(r);
  // Non-numbers get a type message before anything is consumed.
  if (c != '-' && (c < '0' || c > '9')) return json_invalid_type(r, "u32");
  JsonNumber number;
  if (!json_read_number(r, number)) return false;
  // Integers above 4294967295 and negative integers are "invalid value". Any float, including -0
  // and 1.0, is "invalid type".
  switch (number.kind) {
    case JsonNumber::Kind::kUnsigned:
      if (number.unsigned_value <= UINT32_MAX) {
        out = static_cast<std::uint32_t>(number.unsigned_value);
        return true;
      }
      return fail_with(r, "invalid value: integer `" + std::to_string(number.unsigned_value) +
                              "`, expected u32");
    case JsonNumber::Kind::kNegative:
      return fail_with(r, "invalid value: integer `" + std::to_string(number.negative_value) +
                              "`, expected u32");
    case JsonNumber::Kind::kFloat:
      break;
  }
  return fail_with(r, "invalid type: floating point `" + json_describe_float(number.float_value) +
                          "`, expected u32");
}

bool json_read_bool(JsonReader& r, bool& out) {
  const int c = json_peek(r);
  if (c != 't' && c != 'f') return json_invalid_type(r, "a boolean");
  ++r.pos;
  out = c == 't';
  return json_read_literal_rest(r, out ? "rue" : "alse");
}

// The view may point into scratch, which the next string read overwrites, so it is copied.
bool json_read_string_value(JsonReader& r, std::string& out) {
  if (json_peek(r) != '"') return json_invalid_type(r, "a string");
  ++r.pos;
  std::string_view text;
  if (!json_read_string(r, text)) return false;
  out.assign(text);
  return true;
}

bool json_begin_list(JsonReader& r, const char* expected) {
  if (json_peek(r) != '[') return json_invalid_type(r, expected);
  ++r.pos;
  return true;
}

// The first element starts at the cursor. Later ones need a ',' first, and a ']' right after it is
// a trailing comma. Separators are consumed before they are checked, so errors point past them.
bool json_next_element(JsonReader& r, bool first, bool& more) {
  int c = json_peek(r);
  if (c < 0) return json_fail(r, kEofList);
  more = c != ']';
  if (!more) {
    ++r.pos;
    return true;
  }
  if (first) return true;
  ++r.pos;
  if (c != ',') return json_fail(r, "expected `,` or `]`");
  c = json_peek(r);
  if (c < 0) return json_fail(r, kEofValue);
  if (c == ']') {
    ++r.pos;
    return json_fail(r, "trailing comma");
  }
  return true;
}

bool json_begin_map(JsonReader& r, const char* expected) {
  if (json_peek(r) != '{') return json_invalid_type(r, expected);
  ++r.pos;
  return true;
}

bool json_next_key(JsonReader& r, bool first, std::string_view& key, bool& more) {
  int c = json_peek(r);
  if (c < 0) return json_fail(r, kEofObject);
  more = c != '}';
  if (!more) {
    ++r.pos;
    return true;
  }
  // Keys after the first follow the same comma rules as list elements.
  if (!first) {
    ++r.pos;
    if (c != ',') return json_fail(r, "expected `,` or `}`");
    c = json_peek(r);
    if (c < 0) return json_fail(r, kEofValue);
    if (c == '}') {
      ++r.pos;
      return json_fail(r, "trailing comma");
    }
  }
  ++r.pos;
  // The opening quote is consumed before the check, as json_read_string expects.
  if (c != '"') return json_fail(r, "key must be a string");
  return json_read_string(r, key);
}

bool json_read_colon(JsonReader& r) {
  // End of input is reported as an unfinished object because a colon only occurs inside one.
  const int c = json_peek(r);
  if (c < 0) return json_fail(r, kEofObject);
  ++r.pos;
  if (c != ':') return json_fail(r, "expected `:`");
  return true;
}

}  // namespace sorn
