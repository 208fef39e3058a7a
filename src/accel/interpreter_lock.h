#pragma once

#include <Python.h>

#include <type_traits>
#include <utility>

namespace sorn::accel {

// Runs `work` with the interpreter lock released and returns its result; `work` must not touch
// any Python object. A daemon thread that takes the lock back while the interpreter shuts down is
// ended there by an unwinding of its stack, as it is wherever it runs Python code. The binding is
// built without exceptions, so that unwinding runs no destructor of its frames: what they hold,
// Python references included, is leaked rather than released without the lock, which is harmless
// as the process is ending.
template <typename Work>
auto without_interpreter_lock(Work&& work) {
  PyThreadState* state = PyEval_SaveThread();
  if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
    std::forward<Work>(work)();
    PyEval_RestoreThread(state);
  } else {
    auto result = std::forward<Work>(work)();
    PyEval_RestoreThread(state);
    return result;
  }
}

}  // namespace sorn::accel
