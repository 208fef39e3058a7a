#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accel/py_ref.h"
#include "support/io_error.h"

namespace sorn::accel {

// A new str from valid UTF-8 bytes.
PyObject* make_str(std::string_view utf8);

// A new int from an unsigned 64-bit value.
PyObject* make_uint(std::uint64_t value);

// A new float.
PyObject* make_float(double value);

// A new reference to True or False.
PyObject* make_bool(bool value);

// A new reference to None.
PyObject* make_none();

// A list created at its final length `count`, item i being `make_item(i)` (a new reference or
// nullptr with an error set). Returns nullptr on failure, with nothing left behind.
template <typename MakeItem>
PyObject* make_list(std::size_t count, MakeItem make_item) {
  PyRef list(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    PyObject* item = make_item(i);
    if (item == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

// Appends a new str of the valid UTF-8 `text` to `list`; false with an error set when it cannot.
bool append_str(PyObject* list, const std::string& text);

// A list of str, one per string, in order.
PyObject* make_str_list(const std::vector<std::string>& strings);

// Adds to `dict` one item per entry of `map` (string keys), the value `make_value(mapped)`.
// Returns false, with an error set, when an item cannot be made or added.
template <typename Map, typename MakeValue>
bool add_str_keyed_items(PyObject* dict, const Map& map, MakeValue&& make_value) {
  for (const auto& [key, mapped] : map) {
    PyRef key_object(make_str(key));
    if (!key_object) return false;
    PyRef value(make_value(mapped));
    if (!value || PyDict_SetItem(dict, key_object.get(), value.get()) < 0) return false;
  }
  return true;
}

// A dict with one item per entry of `map` (string keys), the value `make_value(mapped)`.
template <typename Map, typename MakeValue>
PyObject* make_str_keyed_dict(const Map& map, MakeValue make_value) {
  PyRef dict(PyDict_New());
  if (!dict || !add_str_keyed_items(dict.get(), map, make_value)) return nullptr;
  return dict.release();
}

// A tuple of the two new references, which it takes over (nullptr when either is missing).
PyObject* make_pair(PyRef first, PyRef second);

// Raises `error` as OSError with its text as the only argument; returns nullptr.
PyObject* raise_io_error(const IoError& error);

}  // namespace sorn::accel
