#pragma once

#include <Python.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "accel/interpreter_lock.h"
#include "support/ordered_batch.h"

namespace sorn::accel {

// The result list of a batch of `count` items whose results `make(i)` are made on the pool (a
// batch of one, on the calling thread), all without the lock. The list is built on the calling
// thread as the items are done, in input order: `append(list, result)` appends the Python result
// of each (false with an error set when it cannot). While the next item is not done, the caller
// sleeps without the lock. As the lock is taken back there, the list is held as a plain pointer,
// and built by appending: other threads run meanwhile, and must never find a slot of it empty.
// When an item cannot be appended, the list is released, the items handed out are waited for,
// and the error is raised.
template <typename Result, typename Append>
PyObject* build_list_in_order(std::size_t count, std::function<Result(std::size_t)> make,
                              Append append) {
  std::optional<OrderedResults<Result>> results;
  without_interpreter_lock([&] { results.emplace(count, std::move(make)); });
  PyObject* list = PyList_New(0);
  for (std::size_t i = 0; list != nullptr && i < count; ++i) {
    if (!results->done(i)) without_interpreter_lock([&] { results->wait_for(i); });
    Result result = results->take(i);
    if (!append(list, result)) Py_CLEAR(list);
  }
  if (list == nullptr) without_interpreter_lock([&] { results->stop(); });
  return list;
}

}  // namespace sorn::accel
