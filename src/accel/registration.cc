/*
 * Registers classes and functions on an extension module by appending each name to the module's
 * `__all__` list and setting the module attribute of that name. all_list fetches `__all__`, or
 * creates an empty one when the attribute is absent. register_class wraps a failed type creation
 * in a RuntimeError whose cause is the original exception. register_function builds a method
 * definition from an entry, binds a C function object to the module and registers it under the
 * name that function reports. Failure is reported by returning false.
 */
#include "accel/registration.h"

#include <string>

#include "absl/strings/str_cat.h"
#include "accel/conversions.h"
#include "accel/py_ref.h"

namespace sorn::accel {
namespace {

// The module's `__all__` list as a new reference, created when absent.
PyRef all_list(PyObject* module) {
  // GetAttrString gives a new reference or nullptr with an error set; only an AttributeError means
  // `__all__` is absent, and any other error is passed on.
  PyRef all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return PyRef();
    // The AttributeError is cleared before the empty list is made and stored, so the module leaves
    // with `__all__ = []`.
    PyErr_Clear();
    all = PyRef(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return PyRef();
  }
  // An existing `__all__` that is not a list, a tuple for example, is refused, since PyList_Append
  // works only on lists.
  if (!PyList_Check(all.get())) {
    raise_cannot_convert(all.get(), "PyList");
    return PyRef();
  }
  return all;
}

// Replaces the pending error with a RuntimeError naming the class, the original exception becoming
// its `__cause__`; it returns false so callers can return its result directly.
bool raise_class_error(const char* name) {
  PyObject* type = nullptr;
  PyObject* cause = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &cause, &traceback);
  // Normalising makes the fetched value an exception instance, which a cause must be; only that
  // value is kept, and the type and traceback are released.
  PyErr_NormalizeException(&type, &cause, &traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  std::string message = absl::StrCat("An error occurred while initializing class ", name);
  PyRef error(PyObject_CallFunction(PyExc_RuntimeError, "s", message.c_str()));
  if (!error) {
    Py_XDECREF(cause);
    return false;
  }
  // PyException_SetCause takes over the reference to cause, so it is not released here; when the
  // RuntimeError itself cannot be made, cause is released above and the creation error stays set.
  if (cause != nullptr) PyException_SetCause(error.get(), cause);
  PyErr_SetObject(PyExc_RuntimeError, error.get());
  return false;
}

}  // namespace

bool add_module_attribute(PyObject* module, const char* name, PyObject* value) {
  PyRef all = all_list(module);
  if (!all) return false;
  PyRef name_object(PyUnicode_FromString(name));
  if (!name_object || PyList_Append(all.get(), name_object.get()) < 0) return false;
  return PyObject_SetAttr(module, name_object.get(), value) == 0;
}

bool register_class(PyObject* module, const char* name, PyTypeObject* (*get_type)()) {
  PyTypeObject* type = get_type();
  if (type == nullptr) return raise_class_error(name);
  return add_module_attribute(module, name, reinterpret_cast<PyObject*>(type));
}

bool register_function(PyObject* module, const FunctionEntry& entry) {
  // Function objects point at their definition for as long as they live: keep it for the process.
  auto* def = new PyMethodDef(make_method_def(entry, false));
  PyRef module_name(PyModule_GetNameObject(module));
  if (!module_name) return false;
  // Passing the module as self and its name as the module object binds the function to the module
  // and gives it that `__module__`.
  PyRef function(PyCFunction_NewEx(def, module, module_name.get()));
  if (!function) return false;
  // The registered name is read back from the function's `__name__`, which comes from the
  // definition made from the entry.
  PyRef name(PyObject_GetAttrString(function.get(), "__name__"));
  std::string_view name_text;
  if (!name || !read_str_in_place(name.get(), name_text)) return false;
  // The view is copied into a std::string because a C string ending in a null byte is needed.
  return add_module_attribute(module, std::string(name_text).c_str(), function.get());
}

}  // namespace sorn::accel
