#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accel/py_ref.h"

namespace sorn::accel {

// The `__qualname__` of `type`, or "<failed to extract type name>".
std::string type_qualname(PyTypeObject* type);

// Raises TypeError "'{qualname}' object cannot be converted to '{kind}'"; returns false.
bool raise_cannot_convert(PyObject* object, const char* kind);

// Raises the TypeError for a str given where a list is expected; returns false.
bool raise_str_as_list();

// Applies the argument-prefix rule to the pending error of converting argument `name`: an error
// of exactly TypeError becomes TypeError "argument '{name}': {message}" keeping its cause; others
// stay as they are. Returns false.
bool prefix_argument_error(const char* name);

// The UTF-8 form of a str (or str subclass), read in place and followed by a NUL byte: valid
// while `object` lives and the interpreter lock is held. Returns false with an error set otherwise.
bool read_str_in_place(PyObject* object, std::string_view& out);

// An owned copy of the UTF-8 form of a str (or str subclass).
bool copy_str(PyObject* object, std::string& out);

// A str argument read in place, under the argument-prefix rule.
bool str_argument_in_place(PyObject* object, const char* name, std::string_view& out);

// A str argument copied into an owned string, under the argument-prefix rule.
bool str_argument_copy(PyObject* object, const char* name, std::string& out);

// A signed 64-bit integer as the interpreter converts it (int, bool or `__index__`).
bool read_int64(PyObject* object, std::int64_t& out);

// An unsigned 64-bit integer as the interpreter converts it (`__index__` for non-ints).
bool read_uint64(PyObject* object, std::uint64_t& out);

// A double as the interpreter converts it (float, `__float__`, `__index__`).
bool read_double(PyObject* object, double& out);

// The room to reserve for a sequence: its length when it reports one, 0 otherwise, capped so that
// a false length cannot exhaust memory.
std::size_t sequence_reservation(PyObject* sequence);

// Converts every item of a sequence argument (a str is refused) with
// `convert_item(PyObject*, T&) -> bool`, in iteration order. Errors are left unprefixed.
template <typename T, typename ConvertItem>
bool extract_sequence(PyObject* object, std::vector<T>& out, ConvertItem convert_item) {
  if (PyUnicode_Check(object)) return raise_str_as_list();
  if (!PySequence_Check(object)) return raise_cannot_convert(object, "Sequence");
  out.clear();
  out.reserve(sequence_reservation(object));
  PyRef iterator(PyObject_GetIter(object));
  if (!iterator) return false;
  while (PyRef item{PyIter_Next(iterator.get())}) {
    T value{};
    if (!convert_item(item.get(), value)) return false;
    out.push_back(std::move(value));
  }
  return PyErr_Occurred() == nullptr;
}

// The `texts` argument of the batch entries: owned UTF-8 copies of a sequence of str.
bool extract_texts_argument(PyObject* object, std::vector<std::string>& out);

}  // namespace sorn::accel
