#include <Python.h>

static PyModuleDef accel_module = {
    PyModuleDef_HEAD_INIT, "_accel", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit__accel(void) {
  PyObject* module = PyModule_Create(&accel_module);
  if (module != nullptr &&
      PyModule_AddStringConstant(module, "__build_tag__", "sorn-core 1.0.1") < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
