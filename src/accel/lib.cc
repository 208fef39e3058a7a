// Module entry: PyInit__accel and the registration of every class and function, in order.
#include <Python.h>

#include <atomic>
#include <cstdint>

#include "accel/bpe_encoder.h"
#include "accel/counting_functions.h"
#include "accel/functions.h"
#include "accel/prepared_mapping.h"
#include "accel/py_ref.h"
#include "accel/registration.h"

namespace sorn::accel {
namespace {

struct ClassRegistration {
  const char* name;
  PyTypeObject* (*type)();
};

// Classes, in registration order.
constexpr ClassRegistration kClasses[] = {
    {"PreparedMapping", prepared_mapping_type},
    {"BPEEncoder", bpe_encoder_type},
};

// Module functions, in registration order.
// clang-format off
const FunctionEntry* const kFunctions[] = {
    &kIterTokenStringsEntry,
    &kIsIdentifierEntry,
    &kSplitIdentifierEntry,
    &kIsPuaCharEntry,
    &kSornSplitTextEntry,
    &kPretokenizeToStringEntry,
    &kPretokenizeBatchEntry,
    &kReversePuaSubstituteEntry,
    &kReversePuaBatchEntry,
    &kCountInTextEntry,
    &kCountFrequenciesEntry,
    &kHasSecretEntry,
};
// clang-format on

PyModuleDef accel_module_def = {
    PyModuleDef_HEAD_INIT, "_accel", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The interpreter that owns the module: -1 until the first import.
std::atomic<std::int64_t> owner_interpreter_id{-1};
// The built module, kept for the life of the process.
PyObject* cached_module = nullptr;

bool build_accel_module(PyObject* module) {
  PyRef tag(PyUnicode_FromString("sorn-core 1.0.1"));
  if (!tag || !add_module_attribute(module, "__build_tag__", tag.get())) return false;
  for (const ClassRegistration& registration : kClasses) {
    if (!register_class(module, registration.name, registration.type)) return false;
  }
  for (const FunctionEntry* entry : kFunctions) {
    if (!register_function(module, *entry)) return false;
  }
  return true;
}

// Makes the current interpreter the owner, or raises ImportError when another one owns the module.
bool claim_interpreter() {
  PyInterpreterState* interpreter = PyInterpreterState_Get();
  std::int64_t id = PyInterpreterState_GetID(interpreter);
  if (id == -1 && PyErr_Occurred() != nullptr) return false;
  std::int64_t expected = -1;
  if (owner_interpreter_id.compare_exchange_strong(expected, id) || expected == id) return true;
  PyErr_SetString(PyExc_ImportError,
                  "sorn_tokenizer._accel does not support sub-interpreters: it can be imported "
                  "only by the first interpreter that imported it in this process");
  return false;
}

PyObject* init_accel() {
  if (!claim_interpreter()) return nullptr;
  if (cached_module != nullptr) {
    Py_INCREF(cached_module);
    return cached_module;
  }
  PyRef module(PyModule_Create(&accel_module_def));
  if (!module || !build_accel_module(module.get())) return nullptr;
  cached_module = module.get();
  Py_INCREF(cached_module);
  return module.release();
}

}  // namespace
}  // namespace sorn::accel

PyMODINIT_FUNC PyInit__accel(void) { return sorn::accel::init_accel(); }
