#pragma once

#include <Python.h>

#include <type_traits>
#include <utility>

namespace sorn::accel {

// Runs `work` with the interpreter lock released and returns its result; `work` must not touch
// any Python object. The lock is taken back in the normal flow, never in a destructor: a daemon
// thread that takes it back while the interpreter shuts down is ended by unwinding its stack,
// and an unwinding that starts in a destructor calls std::terminate and aborts the process.
// For the same reason, no owned reference may be held across this call in an object whose
// destructor releases it (a PyRef): the unwinding would release it without the lock, on an
// interpreter being finalized. Such a reference is held as a plain pointer, and a thread ended
// here leaks it, which is harmless as the process is ending.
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
