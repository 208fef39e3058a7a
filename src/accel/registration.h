#pragma once

#include <Python.h>

#include "accel/entries.h"

namespace sorn::accel {

// Appends `name` to the module's `__all__` (creating the list when the module has none), then
// sets the attribute `name` to `value`. Returns false with an error set on failure.
bool add_module_attribute(PyObject* module, const char* name, PyObject* value);

// Registers the class that `get_type` creates (or returned before) under `name`; a failure to
// create it raises RuntimeError "An error occurred while initializing class {name}" whose cause
// is the underlying error.
bool register_class(PyObject* module, const char* name, PyTypeObject* (*get_type)());

// Creates the function object of `entry`, bound to the module, and registers it under its
// `__name__`.
bool register_function(PyObject* module, const FunctionEntry& entry);

}  // namespace sorn::accel
