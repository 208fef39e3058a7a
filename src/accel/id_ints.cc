#include "accel/id_ints.h"

#include <algorithm>
#include <vector>

#include "accel/results.h"

namespace sorn::accel {

namespace {

// Ids from here up get a new int each time: their table would take 8 bytes per id.
constexpr std::size_t kSharedIds = std::size_t{1} << 20;

// The shared ints by id, null until first made; grown to the largest vocabulary met. Kept for
// the life of the process, like the module and its classes.
std::vector<PyObject*>& shared_ints() {
  static auto* ints = new std::vector<PyObject*>();
  return *ints;
}

}  // namespace

PyObject* shared_id_int(std::uint32_t id, std::size_t vocab_size) {
  if (id >= kSharedIds) return make_uint(id);
  std::vector<PyObject*>& ints = shared_ints();
  if (id >= ints.size()) {
    ints.resize(std::clamp<std::size_t>(vocab_size, std::size_t{id} + 1, kSharedIds), nullptr);
  }
  PyObject*& object = ints[id];
  if (object == nullptr) object = make_uint(id);
  Py_XINCREF(object);
  return object;
}

}  // namespace sorn::accel
