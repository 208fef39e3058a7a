#pragma once

#include <Python.h>

#include "accel/call.h"

namespace sorn::accel {

// The C signature of every entry taking its arguments by position or keyword.
using FastcallFunction = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

// A module function or a method: how it binds, what runs, and the docstring text that follows
// its signature head ("" for none).
struct FunctionEntry {
  CallDescription call;
  FastcallFunction function;
  const char* doc_text;
};

// The method definition of `entry` (METH_FASTCALL | METH_KEYWORDS) with its composed docstring;
// a method's signature begins with "$self". The docstring is kept for the life of the process.
PyMethodDef make_method_def(const FunctionEntry& entry, bool is_method);

// Keeps `text` for the life of the process and returns its characters.
const char* keep_for_process(std::string text);

}  // namespace sorn::accel
