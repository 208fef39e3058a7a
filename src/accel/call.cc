/*
 * Binds the arguments of a Python call to one slot per parameter, for the vectorcall form and for
 * the tuple-and-dict form that `__new__` receives, and builds text-signature docstrings. Both
 * binders run the same steps: reject surplus positionals, fill slots from positionals with nullptr
 * beyond them, place each keyword into its slot, then name every slot still empty. A nullptr slot
 * marks it unfilled, which is how duplicate keywords and missing arguments are found. Each failure
 * sets a TypeError starting with shown_name.
 */
#include "accel/call.h"

#include <cstring>
#include <vector>

#include "absl/strings/str_cat.h"

namespace sorn::accel {
namespace {

void raise_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

bool check_positional_count(const CallDescription& call, Py_ssize_t nargs) {
  auto params = static_cast<Py_ssize_t>(call.params.size());
  // Example: count_in_text called with 4 positionals against its 3 parameters raises
  // "count_in_text() takes 3 positional arguments but 4 were given".
  if (nargs <= params) return true;
  raise_type_error(absl::StrCat(shown_name(call), " takes ", params, " positional arguments but ",
                                nargs, nargs == 1 ? " was" : " were", " given"));
  return false;
}

void fill_positional(PyObject* const* args, Py_ssize_t nargs, std::span<PyObject*> bound) {
  for (std::size_t i = 0; i < bound.size(); ++i) {
    // Every slot is written, nullptr past nargs, so the keyword and missing checks never see stale
    // pointers; check_positional_count has already kept nargs within the parameter count.
    bound[i] = static_cast<Py_ssize_t>(i) < nargs ? args[i] : nullptr;
  }
}

// Index of the parameter called `keyword`, or -1 when none is (or the name has no UTF-8 form).
Py_ssize_t parameter_index(const CallDescription& call, PyObject* keyword) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_Check(keyword) ? PyUnicode_AsUTF8AndSize(keyword, &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return -1;
  }
  for (std::size_t i = 0; i < call.params.size(); ++i) {
    const char* param = call.params[i];
    // Comparing length first, then bytes, means a prefix such as "tex" never matches "text".
    if (std::strlen(param) == static_cast<std::size_t>(size) &&
        std::memcmp(param, utf8, size) == 0) {
      return static_cast<Py_ssize_t>(i);
    }
  }
  return -1;
}

bool bind_keyword(const CallDescription& call, PyObject* keyword, PyObject* value,
                  std::span<PyObject*> bound) {
  Py_ssize_t index = parameter_index(call, keyword);
  if (index < 0) {
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'",
                 shown_name(call).c_str(), keyword);
    return false;
  }
  // A slot already filled by a positional or an earlier keyword is a duplicate: encode("a",
  // text="b") raises "BPEEncoder.encode() got multiple values for argument 'text'".
  if (bound[index] != nullptr) {
    raise_type_error(absl::StrCat(shown_name(call), " got multiple values for argument '",
                                  call.params[index], "'"));
    return false;
  }
  bound[index] = value;
  return true;
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'".
std::string join_quoted(const std::vector<const char*>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With four names this gives "'a', 'b', 'c', and 'd'".
    if (i > 0) joined += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    absl::StrAppend(&joined, "'", names[i], "'");
  }
  return joined;
}

bool check_missing(const CallDescription& call, std::span<PyObject*> bound) {
  std::vector<const char*> missing;
  for (std::size_t i = 0; i < bound.size(); ++i) {
    // Missing names are gathered in parameter order: count_in_text("x") reports "count_in_text()
    // missing 2 required positional arguments: 'boost_weight' and 'max_token_len'".
    if (bound[i] == nullptr) missing.push_back(call.params[i]);
  }
  if (missing.empty()) return true;
  raise_type_error(
      absl::StrCat(shown_name(call), " missing ", missing.size(), " required positional ",
                   missing.size() == 1 ? "argument" : "arguments", ": ", join_quoted(missing)));
  return false;
}

}  // namespace

std::string shown_name(const CallDescription& call) {
  if (call.class_name == nullptr) return absl::StrCat(call.name, "()");
  return absl::StrCat(call.class_name, ".", call.name, "()");
}

std::string text_signature_doc(const char* name, std::span<const char* const> params,
                               bool is_method, const char* text) {
  // For name "encode", params {"text"} and is_method true the head is "encode($self, text)", then
  // a line of two dashes and a blank line, then `text`.
  std::string doc = absl::StrCat(name, "(", is_method ? "$self" : "");
  for (std::size_t i = 0; i < params.size(); ++i) {
    absl::StrAppend(&doc, (i > 0 || is_method) ? ", " : "", params[i]);
  }
  absl::StrAppend(&doc, ")\n--\n\n", text);
  return doc;
}

bool bind_fastcall(const CallDescription& call, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, std::span<PyObject*> bound) {
  if (!check_positional_count(call, nargs)) return false;
  fill_positional(args, nargs, bound);
  Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    // In the vectorcall layout keyword values follow the positionals in `args`, so the k-th name
    // in kwnames pairs with args[nargs + k].
    if (!bind_keyword(call, PyTuple_GetItem(kwnames, k), args[nargs + k], bound)) return false;
  }
  return check_missing(call, bound);
}

bool bind_tuple_and_dict(const CallDescription& call, PyObject* args, PyObject* kwargs,
                         std::span<PyObject*> bound) {
  Py_ssize_t nargs = PyTuple_Size(args);
  if (!check_positional_count(call, nargs)) return false;
  for (std::size_t i = 0; i < bound.size(); ++i) {
    auto index = static_cast<Py_ssize_t>(i);
    bound[i] = index < nargs ? PyTuple_GetItem(args, index) : nullptr;
  }
  Py_ssize_t position = 0;
  PyObject* keyword = nullptr;
  PyObject* value = nullptr;
  while (kwargs != nullptr && PyDict_Next(kwargs, &position, &keyword, &value)) {
    if (!bind_keyword(call, keyword, value, bound)) return false;
  }
  return check_missing(call, bound);
}

}  // namespace sorn::accel
