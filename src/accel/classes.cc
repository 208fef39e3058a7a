/*
 * Creates the module's final classes from slot tables and manages their instances: allocation
 * through the class's alloc slot, release of memory and of the class reference, and the receiver
 * and missing-payload errors the methods share.
 */
#include "accel/classes.h"

#include <string>

#include "absl/strings/str_cat.h"
#include "accel/conversions.h"
#include "accel/entries.h"

namespace sorn::accel {

PyTypeObject* create_final_class(const char* name, int basic_size, std::span<PyType_Slot> slots) {
  // The interpreter keeps pointing at the spec's name, so it must outlive the class.
  PyType_Spec spec{keep_for_process(absl::StrCat(kModuleQualifiedName, ".", name)), basic_size, 0,
                   Py_TPFLAGS_DEFAULT, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

void free_instance(PyObject* self) {
  // The class is read before the instance memory is freed; the reference dropped afterwards is the
  // one an instance of a heap class holds on its class.
  PyTypeObject* type = Py_TYPE(self);
  auto free_memory = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_memory(self);
  Py_DECREF(type);
}

bool check_receiver(PyObject* receiver, PyTypeObject* type, const char* class_name) {
  if (PyObject_TypeCheck(receiver, type)) return true;
  return raise_cannot_convert(receiver, class_name);
}

bool raise_missing_payload(const char* class_name) {
  const std::string message =
      absl::StrCat(class_name, " instance was not initialised by its constructor");
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return false;
}

PyObject* allocate_instance(PyTypeObject* type) {
  auto allocate = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  if (allocate == nullptr) allocate = PyType_GenericAlloc;
  return allocate(type, 0);
}

}  // namespace sorn::accel
