// pretokenize_batch and reverse_pua_batch: the PUA functions over a list, on the worker pool.
#include <cstddef>
#include <string>
#include <vector>

#include "accel/binding.h"
#include "accel/functions.h"
#include "accel/ordered_lists.h"
#include "accel/prepared_mapping.h"
#include "core/pretok.h"

namespace sorn::accel {
namespace {

// Both batch functions take the same parameters, so run_batch_entry binds either.
constexpr const char* kTextsPreparedParams[] = {"texts", "prepared"};

constexpr const char* kPretokenizeBatchDoc =
    "Batch pre-tokenization: processes `texts` in parallel on the worker pool and returns a list\n"
    "of str in the same order. One call removes the per-item dispatch cost from Python, about\n"
    "5 µs per text, that `_batch_encode_plus` would otherwise pay.";

constexpr const char* kReversePuaBatchDoc =
    "Batch reverse PUA substitution, run in parallel on the worker pool for the same reason as\n"
    "`pretokenize_batch`.";

using Work = std::string (*)(const std::string& text, const PreparedMappingPayload& prepared);

// Plain functions rather than lambdas so that each matches Work and can be passed as a function
// pointer; pretokenizing reads word_to_pua, reversing reads pua_to_word.
std::string pretokenize_item(const std::string& text, const PreparedMappingPayload& prepared) {
  return pretokenize_to_string(text, prepared.word_to_pua);
}

std::string reverse_pua_item(const std::string& text, const PreparedMappingPayload& prepared) {
  return reverse_pua_substitute(text, prepared.pua_to_word);
}

// Binds (texts, prepared), copies the texts, runs `work` over them on the worker pool and
// returns the results as a list in input order, built as they are done.
PyObject* run_batch_entry(const FunctionEntry& entry, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, Work work) {
  PyObject* bound[2];
  std::vector<std::string> texts;
  if (!bind_fastcall(entry.call, args, nargs, kwnames, bound) ||
      !extract_texts_argument(bound[0], texts)) {
    return nullptr;
  }
  // The payload is then read on pool threads without the lock; it stays valid because the caller
  // keeps the argument referenced for the whole call, its maps are never replaced, and
  // build_list_in_order returns only after every item handed out is done or waited for.
  const PreparedMappingPayload* prepared = extract_prepared_mapping_ref(bound[1]);
  if (prepared == nullptr) {
    // Adds the parameter name to the TypeError or ValueError that extract_prepared_mapping_ref
    // set.
    prefix_argument_error("prepared");
    return nullptr;
  }
  // Taken before the texts are moved into the lambda below.
  const std::size_t count = texts.size();
  return build_list_in_order<std::string>(
      count,
      [work, prepared, texts = std::move(texts)](std::size_t i) {
        return work(texts[i], *prepared);
      },
      append_str);
}

PyObject* pretokenize_batch_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return run_batch_entry(kPretokenizeBatchEntry, args, nargs, kwnames, pretokenize_item);
}

PyObject* reverse_pua_batch_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return run_batch_entry(kReversePuaBatchEntry, args, nargs, kwnames, reverse_pua_item);
}

}  // namespace

// Unlike the single-text entries, these carry doc text to follow the signature head.
const FunctionEntry kPretokenizeBatchEntry{{nullptr, "pretokenize_batch", kTextsPreparedParams},
                                           pretokenize_batch_entry,
                                           kPretokenizeBatchDoc};
const FunctionEntry kReversePuaBatchEntry{{nullptr, "reverse_pua_batch", kTextsPreparedParams},
                                          reverse_pua_batch_entry,
                                          kReversePuaBatchDoc};

}  // namespace sorn::accel
