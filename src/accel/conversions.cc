/*
 * Turns Python objects into native strs, ints, floats and sequences, and raises the TypeErrors
 * used for values of the wrong kind. Each reader returns false with the interpreter's error set,
 * so callers chain them with `||` into prefix_argument_error, which rewrites a plain TypeError to
 * name the argument. The interpreter lock must be held for all of it.
 */
#include "accel/conversions.h"

#include "absl/strings/str_cat.h"

namespace sorn::accel {
namespace {

constexpr std::size_t kMaxSequenceReservation = std::size_t{1} << 16;

}  // namespace

std::string type_qualname(PyTypeObject* type) {
  PyRef qualname(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__qualname__"));
  Py_ssize_t size = 0;
  const char* utf8 = (qualname && PyUnicode_Check(qualname.get()))
                         ? PyUnicode_AsUTF8AndSize(qualname.get(), &size)
                         : nullptr;
  if (utf8 == nullptr) {
    // The lookup error is cleared so the conversion error raised with this name is the only one
    // pending.
    PyErr_Clear();
    return "<failed to extract type name>";
  }
  return std::string(utf8, size);
}

bool raise_cannot_convert(PyObject* object, const char* kind) {
  std::string message = absl::StrCat("'", type_qualname(Py_TYPE(object)),
                                     "' object cannot be converted to '", kind, "'");
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return false;
}

bool raise_str_as_list() {
  PyErr_SetString(PyExc_TypeError, "a str cannot be taken as a list");
  return false;
}

bool prefix_argument_error(const char* name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // The check is by identity, so TypeError subclasses and other errors, such as the
  // UnicodeEncodeError of a str holding a lone surrogate, keep their message unprefixed.
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, traceback);
    return false;
  }
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef original(value);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  PyRef message(PyObject_Str(original.get()));
  if (!message) return false;
  // For argument text, "'int' object cannot be converted to 'PyString'" becomes "argument 'text':
  // 'int' object cannot be converted to 'PyString'"; a failure in any step leaves that step's
  // error pending instead.
  PyRef prefixed(PyUnicode_FromFormat("argument '%s': %U", name, message.get()));
  if (!prefixed) return false;
  PyRef replaced(PyObject_CallFunctionObjArgs(PyExc_TypeError, prefixed.get(), nullptr));
  if (!replaced) return false;
  // PyException_GetCause returns a new reference and PyException_SetCause takes it over, so the
  // cause needs no release here.
  if (PyObject* cause = PyException_GetCause(original.get())) {
    PyException_SetCause(replaced.get(), cause);
  }
  PyErr_SetObject(PyExc_TypeError, replaced.get());
  return false;
}

bool read_str_in_place(PyObject* object, std::string_view& out) {
  if (!PyUnicode_Check(object)) return raise_cannot_convert(object, "PyString");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) return false;
  out = std::string_view(utf8, static_cast<std::size_t>(size));
  return true;
}

bool copy_str(PyObject* object, std::string& out) {
  std::string_view view;
  if (!read_str_in_place(object, view)) return false;
  out.assign(view);
  return true;
}

bool str_argument_in_place(PyObject* object, const char* name, std::string_view& out) {
  return read_str_in_place(object, out) || prefix_argument_error(name);
}

bool str_argument_copy(PyObject* object, const char* name, std::string& out) {
  return copy_str(object, out) || prefix_argument_error(name);
}

bool read_int64(PyObject* object, std::int64_t& out) {
  long long value = PyLong_AsLongLong(object);
  // -1 is also a valid result, so only a pending error marks failure; read_uint64 and read_double
  // do the same with their all-ones and -1.0 results.
  if (value == -1 && PyErr_Occurred() != nullptr) return false;
  out = value;
  return true;
}

bool read_uint64(PyObject* object, std::uint64_t& out) {
  PyRef index = PyLong_Check(object) ? PyRef::borrow(object) : PyRef(PyNumber_Index(object));
  if (!index) return false;
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) return false;
  out = value;
  return true;
}

bool read_double(PyObject* object, double& out) {
  double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred() != nullptr) return false;
  out = value;
  return true;
}

std::size_t sequence_reservation(PyObject* sequence) {
  Py_ssize_t length = PySequence_Size(sequence);
  if (length < 0) {
    PyErr_Clear();
    return 0;
  }
  // A sequence reporting ten million items reserves only 65536 here; the vector still grows past
  // that as items are appended.
  return std::min(static_cast<std::size_t>(length), kMaxSequenceReservation);
}

bool extract_texts_argument(PyObject* object, std::vector<std::string>& out) {
  return extract_sequence(object, out, copy_str) || prefix_argument_error("texts");
}

}  // namespace sorn::accel
