#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace sorn::accel {

// The ints of the whole numbers below `count` (token ids, and small counts), shared by every
// result: a list of ids then costs one reference per id instead of one new object.
struct SharedIdInts {
  PyObject* const* ints = nullptr;  // by id; null when they could not be made
  std::size_t count = 0;

  // A new reference to the int of `id`, or null with an error set.
  PyObject* make(std::uint32_t id) const;
};

// The shared ints of a model with `vocab_size` ids: those of the ids below a bound, made once per
// process, all together and in id order when a vocabulary first needs them, so that the ints of
// neighbouring ids lie close together in memory. Valid until the next call; only called with
// the interpreter lock held. On failure, `ints` is null and an error is set.
SharedIdInts shared_id_ints(std::size_t vocab_size);

}  // namespace sorn::accel
