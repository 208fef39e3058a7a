// iter_token_strings and has_secret.
#include <string>

#include "accel/binding.h"
#include "accel/functions.h"
#include "core/secrets.h"
#include "core/tokens.h"

namespace sorn::accel {
namespace {

constexpr const char* kTextParam[] = {"text"};

// Vectorcall entry point: binds the text parameter, positional or keyword, through the call
// description of its own entry, then copies it into a std::string.
PyObject* iter_token_strings_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  PyObject* argument = nullptr;
  std::string text;
  if (!bind_fastcall(kIterTokenStringsEntry.call, args, nargs, kwnames, {&argument, 1}) ||
      !str_argument_copy(argument, "text", text)) {
    return nullptr;
  }
  // Because text is a C++ copy, the tokenising inside without_interpreter_lock reads no Python
  // object; the Python list is built only once the call has returned.
  auto tokens = without_interpreter_lock([&] { return iter_token_strings(text); });
  return make_str_list(tokens);
}

PyObject* has_secret_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argument = nullptr;
  std::string text;
  if (!bind_fastcall(kHasSecretEntry.call, args, nargs, kwnames, {&argument, 1}) ||
      !str_argument_copy(argument, "text", text)) {
    return nullptr;
  }
  // An empty result means no secret was found and becomes None; otherwise the function returns the
  // kind as a str.
  auto kind = without_interpreter_lock([&] { return has_secret(text); });
  return kind ? make_str(*kind) : make_none();
}

}  // namespace

// Each entry pairs the Python name and the parameter list kTextParam with its C entry point; the
// functions above read their own entry's call field, so entries and functions refer to each other.
const FunctionEntry kIterTokenStringsEntry{
    {nullptr, "iter_token_strings", kTextParam}, iter_token_strings_entry, ""};
const FunctionEntry kHasSecretEntry{{nullptr, "has_secret", kTextParam}, has_secret_entry, ""};

}  // namespace sorn::accel
