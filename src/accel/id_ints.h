#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace sorn::accel {

// A new reference to the int of the token id `id` of a model with `vocab_size` ids, or null
// with an error set. The ints of ids below a bound are made once per process, when first
// needed, and shared by every result: a list of ids then costs one reference per id instead of
// one new object, and texts use few distinct ids. Only called with the interpreter lock held.
PyObject* shared_id_int(std::uint32_t id, std::size_t vocab_size);

}  // namespace sorn::accel
