#pragma once

#include <Python.h>

#include <cstddef>

#include "accel/interpreter_lock.h"
#include "support/ordered_batch.h"

namespace sorn::accel {

// The result list of a batch run on the pool, built on the calling thread as the items are done,
// in input order: `append(list, result)` appends the Python result of each item (false with an
// error set when it cannot). While the next item is not done, the caller sleeps without the lock.
// As the lock is taken back there, the list is held as a plain pointer, and built by appending:
// other threads run meanwhile, and must never find a slot of it empty. When an item cannot be
// appended, the list is released, the workers are waited for, and the error is raised.
template <typename Result, typename Append>
PyObject* build_list_in_order(OrderedResults<Result>& results, Append append) {
  PyObject* list = PyList_New(0);
  for (std::size_t i = 0; list != nullptr && i < results.size(); ++i) {
    if (!results.done(i)) without_interpreter_lock([&] { results.wait_for(i); });
    Result result = results.take(i);
    if (!append(list, result)) Py_CLEAR(list);
  }
  if (list == nullptr) without_interpreter_lock([&] { results.stop(); });
  return list;
}

}  // namespace sorn::accel
