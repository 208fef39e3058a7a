#pragma once

#include <Python.h>

#include <span>

namespace sorn::accel {

// The module name that classes report as their `__module__`.
inline constexpr const char* kModuleQualifiedName = "sorn_tokenizer._accel";

// Creates the final class "sorn_tokenizer._accel.<name>": not usable as a base, no instance
// dictionary, no weak references, no cyclic garbage collection. `slots` must end with {0, nullptr}.
// Returns nullptr with the interpreter's error set on failure.
PyTypeObject* create_final_class(const char* name, int basic_size, std::span<PyType_Slot> slots);

// Frees the memory of an instance whose payload is already released, through its class's free
// routine, and drops the reference to the class that the instance held.
void free_instance(PyObject* self);

// The receiver check of a method: `receiver` must be an instance of `type` (or of a subclass);
// otherwise raises "'{}' object cannot be converted to '{class_name}'" and returns false.
bool check_receiver(PyObject* receiver, PyTypeObject* type, const char* class_name);

// Raises ValueError "{class_name} instance was not initialised by its constructor", for an
// instance without payload: Python code can replace `__new__` and make one with object.__new__.
// Returns false.
bool raise_missing_payload(const char* class_name);

// Allocates an instance of `type` with its allocation slot; nullptr with an error on failure.
PyObject* allocate_instance(PyTypeObject* type);

}  // namespace sorn::accel
