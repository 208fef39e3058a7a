#pragma once

// Reading typed values and records (objects or arrays of fields) with the reader's messages for
// values of the wrong type, missing, repeated or surplus fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "absl/functional/function_ref.h"
#include "support/json.h"

namespace sorn {

// The shape of one record: its fields in table order, the first `required` of them required.
struct JsonRecordSpec {
  const char* expected;         // e.g. "struct ModelJson"
  const char* length_expected;  // e.g. "struct ModelJson with 3 elements"
  const char* const* fields;    // field keys in table order
  std::size_t field_count;
  std::size_t required;
  bool array_only = false;  // a tuple: the object form is a wrong type
};

// Reads a record in either form, calling `read_field(i)` with the cursor before the value of
// field i. Fields that did not occur keep whatever the caller set as their defaults.
bool json_read_record(JsonReader& r, const JsonRecordSpec& spec,
                      absl::FunctionRef<bool(std::size_t)> read_field);

// Refuses the value at the cursor as "invalid type: {value}, expected {expected}".
bool json_invalid_type(JsonReader& r, const char* expected);

// Reads an integer from 0 to 4294967295 ("u32").
bool json_read_u32(JsonReader& r, std::uint32_t& out);

// Reads true or false ("a boolean").
bool json_read_bool(JsonReader& r, bool& out);

// Reads a string ("a string") into `out`.
bool json_read_string_value(JsonReader& r, std::string& out);

// Opens a list (the expectation names it in a wrong-type message).
bool json_begin_list(JsonReader& r, const char* expected);

// Moves to the next element of an open list; `more` is false once its `]` is consumed.
bool json_next_element(JsonReader& r, bool first, bool& more);

// Opens a map (the expectation names it in a wrong-type message).
bool json_begin_map(JsonReader& r, const char* expected);

// Reads the next key of an open object; `more` is false once its `}` is consumed. `key` views
// the input or the reader's scratch, valid until the next string is read.
bool json_next_key(JsonReader& r, bool first, std::string_view& key, bool& more);

// Reads the `:` after a key.
bool json_read_colon(JsonReader& r);

// The description of a double in messages: shortest round-trip digits, written without exponent.
std::string json_describe_float(double value);

// The description of a string in messages: between double quotes, with escapes for quotes,
// backslashes and control characters.
std::string json_describe_string(std::string_view value);

}  // namespace sorn
