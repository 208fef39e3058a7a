#pragma once

#include <Python.h>

#include "bpe/model.h"

namespace sorn::accel {

// The BPEEncoder class, created on first need and kept for the life of the process; nullptr
// with an error set when it cannot be created.
PyTypeObject* bpe_encoder_type();

// The receiver check of every BPEEncoder method: the model of `object` when it is a BPEEncoder
// (or subclass instance), read in place and kept alive by the caller's reference to `object`.
// Otherwise raises "'{}' object cannot be converted to 'BPEEncoder'", or the missing-payload
// ValueError for an instance that holds no model, and returns nullptr.
const EncoderModel* extract_bpe_encoder_ref(PyObject* object);

}  // namespace sorn::accel
