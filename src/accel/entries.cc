#include "accel/entries.h"

#include <deque>
#include <string>

namespace sorn::accel {

const char* keep_for_process(std::string text) {
  // Type and function objects point at these strings for as long as the process runs.
  static auto* kept = new std::deque<std::string>();
  return kept->emplace_back(std::move(text)).c_str();
}

PyMethodDef make_method_def(const FunctionEntry& entry, bool is_method) {
  const char* doc = keep_for_process(
      text_signature_doc(entry.call.name, entry.call.params, is_method, entry.doc_text));
  return PyMethodDef{entry.call.name,
                     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry.function)),
                     METH_FASTCALL | METH_KEYWORDS, doc};
}

}  // namespace sorn::accel
