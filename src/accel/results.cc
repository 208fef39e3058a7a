/*
 * Builds the new Python objects that binding functions return from C++ values: str, int, float,
 * bool, None, lists of str, pairs, and the OSError raised for an IoError. The builders that can
 * fail return nullptr with the Python error of the failing call still set.
 */
#include "accel/results.h"

#include <climits>

namespace sorn::accel {

PyObject* make_str(std::string_view utf8) {
  return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

// With a 64-bit long, 2^63 is above LONG_MAX and takes the unsigned path; with a 32-bit long, the
// cut is already at 2^31.
PyObject* make_uint(std::uint64_t value) {
  // The signed conversion has the interpreter's fast path for values of one internal digit,
  // which every token id and most counts are.
  if (value <= static_cast<std::uint64_t>(LONG_MAX))
    return PyLong_FromLong(static_cast<long>(value));
  return PyLong_FromUnsignedLongLong(value);
}

PyObject* make_float(double value) { return PyFloat_FromDouble(value); }

PyObject* make_bool(bool value) { return PyBool_FromLong(value ? 1 : 0); }

PyObject* make_none() {
  Py_INCREF(Py_None);
  return Py_None;
}

bool append_str(PyObject* list, const std::string& text) {
  PyRef item(make_str(text));
  return item && PyList_Append(list, item.get()) == 0;
}

PyObject* make_str_list(const std::vector<std::string>& strings) {
  return make_list(strings.size(), [&](std::size_t i) { return make_str(strings[i]); });
}

PyObject* make_pair(PyRef first, PyRef second) {
  // Both references are released to the tuple only once both exist and the tuple is made;
  // PyTuple_SetItem takes them over, and on an early return the PyRef destructors release whatever
  // was passed in.
  if (!first || !second) return nullptr;
  PyRef pair(PyTuple_New(2));
  if (!pair) return nullptr;
  PyTuple_SetItem(pair.get(), 0, first.release());
  PyTuple_SetItem(pair.get(), 1, second.release());
  return pair.release();
}

PyObject* raise_io_error(const IoError& error) {
  std::string text = error.text();
  PyRef message(make_str(text));
  if (!message) return nullptr;
  // OSError called with one argument gives an instance whose args is (message,); if that call
  // fails, its own error stays set and nullptr is still returned.
  PyRef exception(PyObject_CallFunctionObjArgs(PyExc_OSError, message.get(), nullptr));
  if (exception) PyErr_SetObject(PyExc_OSError, exception.get());
  return nullptr;
}

}  // namespace sorn::accel
