// pretokenize_batch and reverse_pua_batch: the PUA functions over a list, on the worker pool.
#include <cstddef>
#include <string>
#include <vector>

#include "accel/binding.h"
#include "accel/functions.h"
#include "accel/prepared_mapping.h"
#include "core/pretok.h"
#include "support/worker_pool.h"

namespace sorn::accel {
namespace {

constexpr const char* kTextsPreparedParams[] = {"texts", "prepared"};

constexpr const char* kPretokenizeBatchDoc =
    "Batch pre-tokenization: processes `texts` in parallel on the worker pool and returns a list\n"
    "of str in the same order. One call removes the per-item dispatch cost from Python, about\n"
    "5 µs per text, that `_batch_encode_plus` would otherwise pay.";

constexpr const char* kReversePuaBatchDoc =
    "Batch reverse PUA substitution, run in parallel on the worker pool for the same reason as\n"
    "`pretokenize_batch`.";

void parallel_pretokenize_leaf(const std::vector<std::string>& texts,
                               const PreparedMappingPayload& prepared, std::size_t begin,
                               std::size_t end, std::vector<std::string>& results) {
  for (std::size_t i = begin; i < end; ++i) {
    results[i] = pretokenize_to_string(texts[i], prepared.word_to_pua);
  }
}

void parallel_reverse_pua_leaf(const std::vector<std::string>& texts,
                               const PreparedMappingPayload& prepared, std::size_t begin,
                               std::size_t end, std::vector<std::string>& results) {
  for (std::size_t i = begin; i < end; ++i) {
    results[i] = reverse_pua_substitute(texts[i], prepared.pua_to_word);
  }
}

using Leaf = void (*)(const std::vector<std::string>& texts, const PreparedMappingPayload& prepared,
                      std::size_t begin, std::size_t end, std::vector<std::string>& results);

// Binds (texts, prepared), copies the texts, runs `leaf` over them on the worker pool without
// the lock and returns the results as a list in input order.
PyObject* run_batch_entry(const FunctionEntry& entry, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, Leaf leaf) {
  PyObject* bound[2];
  std::vector<std::string> texts;
  if (!bind_fastcall(entry.call, args, nargs, kwnames, bound) ||
      !extract_texts_argument(bound[0], texts)) {
    return nullptr;
  }
  const PreparedMappingPayload* prepared = extract_prepared_mapping_ref(bound[1]);
  if (prepared == nullptr) {
    prefix_argument_error("prepared");
    return nullptr;
  }
  auto results = without_interpreter_lock([&] {
    std::vector<std::string> out(texts.size());
    parallel_for_each_run(texts.size(), [&](std::size_t begin, std::size_t end) {
      leaf(texts, *prepared, begin, end, out);
    });
    return out;
  });
  return make_str_list(results);
}

PyObject* pretokenize_batch_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return run_batch_entry(kPretokenizeBatchEntry, args, nargs, kwnames, parallel_pretokenize_leaf);
}

PyObject* reverse_pua_batch_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return run_batch_entry(kReversePuaBatchEntry, args, nargs, kwnames, parallel_reverse_pua_leaf);
}

}  // namespace

const FunctionEntry kPretokenizeBatchEntry{{nullptr, "pretokenize_batch", kTextsPreparedParams},
                                           pretokenize_batch_entry,
                                           kPretokenizeBatchDoc};
const FunctionEntry kReversePuaBatchEntry{{nullptr, "reverse_pua_batch", kTextsPreparedParams},
                                          reverse_pua_batch_entry,
                                          kReversePuaBatchDoc};

}  // namespace sorn::accel
