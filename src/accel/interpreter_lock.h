#pragma once

#include <Python.h>

#include <utility>

namespace sorn::accel {

// Releases the interpreter lock for its lifetime; no Python object may be touched meanwhile.
class InterpreterLockRelease {
 public:
  InterpreterLockRelease() : state_(PyEval_SaveThread()) {}
  InterpreterLockRelease(const InterpreterLockRelease&) = delete;
  InterpreterLockRelease& operator=(const InterpreterLockRelease&) = delete;
  ~InterpreterLockRelease() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

// Runs `work` with the interpreter lock released and returns its result.
template <typename Work>
auto without_interpreter_lock(Work&& work) {
  InterpreterLockRelease released;
  return std::forward<Work>(work)();
}

}  // namespace sorn::accel
