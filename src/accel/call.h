#pragma once

#include <Python.h>

#include <span>
#include <string>

namespace sorn::accel {

// What binding needs to know of an entry: its owner class, its name and its parameters, all
// positional-or-keyword and required.
struct CallDescription {
  const char* class_name;  // nullptr for a module function
  const char* name;
  std::span<const char* const> params;
};

// The name binding errors use: "Class.name()" or "name()".
std::string shown_name(const CallDescription& call);

// Docstring whose head makes the interpreter show `name(params)` as the text signature; a method's
// parameter list begins with "$self". `text` follows the head.
std::string text_signature_doc(const char* name, std::span<const char* const> params,
                               bool is_method, const char* text);

// Binds a vectorcall-style call (METH_FASTCALL | METH_KEYWORDS) to `bound`, one slot per
// parameter. Returns false with a TypeError set when the arguments do not fit.
bool bind_fastcall(const CallDescription& call, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, std::span<PyObject*> bound);

// Binds a call given as an argument tuple and a keyword dict (may be null), as `__new__` gets it.
bool bind_tuple_and_dict(const CallDescription& call, PyObject* args, PyObject* kwargs,
                         std::span<PyObject*> bound);

}  // namespace sorn::accel
