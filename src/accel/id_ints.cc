#include "accel/id_ints.h"

#include <algorithm>
#include <vector>

#include "accel/results.h"

namespace sorn::accel {

namespace {

// Ids from here up get a new int each time: their table would take 8 bytes per id, and their
// ints 32 bytes more.
constexpr std::size_t kSharedIds = std::size_t{1} << 20;

// The shared ints by id, grown to the largest vocabulary met. Kept for the life of the process,
// like the module and its classes. Its room is reserved whole (address space, touched only as
// it is used), so that it never moves: a caller may hold it while a collection runs other
// threads' code, which may grow it.
std::vector<PyObject*>& shared_ints() {
  static auto* ints = [] {
    auto* made = new std::vector<PyObject*>();
    made->reserve(kSharedIds);
    return made;
  }();
  return *ints;
}

// Makes the ints of the ids from the table's end up to `count`; false with an error set when one
// cannot be made, the table then ending at the last int made.
bool grow_shared_ints(std::vector<PyObject*>& ints, std::size_t count) {
  while (ints.size() < count) {
    PyObject* object = make_uint(ints.size());
    if (object == nullptr) return false;
    ints.push_back(object);
  }
  return true;
}

}  // namespace

PyObject* SharedIdInts::make(std::uint32_t id) const {
  if (id >= count) return make_uint(id);
  Py_INCREF(ints[id]);
  return ints[id];
}

SharedIdInts shared_id_ints(std::size_t vocab_size) {
  std::vector<PyObject*>& ints = shared_ints();
  if (!grow_shared_ints(ints, std::min(vocab_size, kSharedIds))) return {};
  return {ints.data(), ints.size()};
}

}  // namespace sorn::accel
