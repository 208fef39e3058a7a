// is_identifier, split_identifier and is_pua_char.
#include <string>
#include <string_view>

#include "accel/binding.h"
#include "accel/functions.h"
#include "core/identifier.h"
#include "core/pretok.h"
#include "support/utf8.h"

namespace sorn::accel {
namespace {

// Each entry here binds exactly one argument, so bind_fastcall gets a one-slot span.
constexpr const char* kSParam[] = {"s"};
constexpr const char* kIdentParam[] = {"ident"};

PyObject* is_identifier_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  PyObject* s = nullptr;
  // A view into the str's own characters, read with the lock still held, so no copy is needed.
  std::string_view text;
  if (!bind_fastcall(kIsIdentifierEntry.call, args, nargs, kwnames, {&s, 1}) ||
      !str_argument_in_place(s, "s", text)) {
    return nullptr;
  }
  return make_bool(is_identifier(text));
}

PyObject* split_identifier_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  PyObject* ident = nullptr;
  // A copy, because split_identifier runs without the interpreter lock and must not read the
  // Python object.
  std::string text;
  if (!bind_fastcall(kSplitIdentifierEntry.call, args, nargs, kwnames, {&ident, 1}) ||
      !str_argument_copy(ident, "ident", text)) {
    return nullptr;
  }
  auto parts = without_interpreter_lock([&] { return split_identifier(text); });
  return make_str_list(parts);
}

// True when `text` is exactly one PUA character.
bool is_single_pua_char(std::string_view text) {
  if (text.empty()) return false;
  // Comparing the lead byte's declared length with the whole size rejects both "ab" and a PUA
  // character followed by more text; e.g. a 3-byte character in a 3-byte string passes.
  if (utf8_sequence_length(static_cast<unsigned char>(text[0])) != text.size()) return false;
  std::size_t pos = 0;
  return is_pua_code_point(decode_utf8(text, pos));
}

PyObject* is_pua_char_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* s = nullptr;
  std::string_view text;
  if (!bind_fastcall(kIsPuaCharEntry.call, args, nargs, kwnames, {&s, 1}) ||
      !str_argument_in_place(s, "s", text)) {
    return nullptr;
  }
  return make_bool(is_single_pua_char(text));
}

}  // namespace

// Each entry has no class name and empty doc text, so make_method_def composes a docstring of the
// signature alone.
const FunctionEntry kIsIdentifierEntry{
    {nullptr, "is_identifier", kSParam}, is_identifier_entry, ""};
const FunctionEntry kSplitIdentifierEntry{
    {nullptr, "split_identifier", kIdentParam}, split_identifier_entry, ""};
const FunctionEntry kIsPuaCharEntry{{nullptr, "is_pua_char", kSParam}, is_pua_char_entry, ""};

}  // namespace sorn::accel
