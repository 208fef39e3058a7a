#pragma once

#include <Python.h>

#include "accel/py_ref.h"
#include "core/pua_maps.h"

namespace sorn::accel {

// The native payload of a PreparedMapping instance; never changed after construction.
struct PreparedMappingPayload {
  WordToPuaMap word_to_pua;
  PuaToWordMap pua_to_word;
};

// The PreparedMapping class, created on first need and kept for the life of the process;
// nullptr with an error set when it cannot be created.
PyTypeObject* prepared_mapping_type();

// The maps of `object` when it is a PreparedMapping (or subclass instance), read in place and kept
// alive by the caller's reference to `object` (the maps are made with the instance and never
// replaced). Otherwise raises the unprefixed TypeError
// "'{}' object cannot be converted to 'PreparedMapping'", or the missing-payload ValueError for an
// instance that holds no maps, and returns nullptr.
const PreparedMappingPayload* extract_prepared_mapping_ref(PyObject* object);

}  // namespace sorn::accel
