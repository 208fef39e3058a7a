// count_in_text and count_frequencies.
#include "accel/counting_functions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accel/binding.h"
#include "accel/id_ints.h"
#include "core/counting.h"
#include "core/shard_totals.h"

namespace sorn::accel {
namespace {

constexpr const char* kCountInTextParams[] = {"text", "boost_weight", "max_token_len"};
constexpr const char* kCountFrequenciesParams[] = {"shard_paths", "boost_weight", "max_token_len"};

constexpr const char kCountInTextDoc[] =
    "Single-text counter \u2014 returns `(counter_delta, boost_delta)` as Python\n"
    "dicts. Caller (Python `count_in_text` wrapper) merges into Counter /\n"
    "defaultdict.";
constexpr const char kCountFrequenciesDoc[] =
    "Parallel shard frequency counter \u2014 takes the place of the Python\n"
    "`ProcessPoolExecutor` path. Reads the gzip-compressed JSON-lines shards natively\n"
    "and aggregates the counts by work stealing on the worker pool.";

// The two numeric arguments shared by both functions, under the argument-prefix rule.
bool convert_numbers(PyObject* boost_weight, PyObject* max_token_len, double& weight,
                     std::uint64_t& limit) {
  return (read_double(boost_weight, weight) || prefix_argument_error("boost_weight")) &&
         (read_uint64(max_token_len, limit) || prefix_argument_error("max_token_len"));
}

// One shard path: the file-system form of `item` (which must be a str), encoded with the
// interpreter's file-system encoding.
bool convert_path(PyObject* item, std::string& out) {
  PyRef path(PyOS_FSPath(item));
  if (!path) return false;
  if (!PyUnicode_Check(path.get())) return raise_cannot_convert(path.get(), "PyString");
  PyRef encoded(PyUnicode_EncodeFSDefault(path.get()));
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  if (!encoded || PyBytes_AsStringAndSize(encoded.get(), &bytes, &size) < 0) return false;
  out.assign(bytes, static_cast<std::size_t>(size));
  return true;
}

bool convert_paths(PyObject* shard_paths, std::vector<std::string>& out) {
  return extract_sequence(shard_paths, out, convert_path) || prefix_argument_error("shard_paths");
}

PyObject* count_in_text_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  PyObject* bound[3] = {};
  std::string text;
  double weight = 0;
  std::uint64_t limit = 0;
  if (!bind_fastcall(kCountInTextEntry.call, args, nargs, kwnames, bound) ||
      !str_argument_copy(bound[0], "text", text) ||
      !convert_numbers(bound[1], bound[2], weight, limit)) {
    return nullptr;
  }
  ShardCounts counted = without_interpreter_lock([&] {
    ShardCounts maps;
    count_tokens_into(text, maps.counts, maps.boosts, weight, limit);
    return maps;
  });
  PyRef counts(make_str_keyed_dict(counted.counts, make_uint));
  if (!counts) return nullptr;
  PyRef credits(make_str_keyed_dict(counted.boosts, make_float));
  if (!credits) return nullptr;
  return make_pair(std::move(counts), std::move(credits));
}

// The next entries made by the run, waited for without the interpreter lock when none is there.
ShardTotals::Batch next_made(ShardTotals& totals) {
  if (totals.made_waiting()) return totals.next_made();
  return without_interpreter_lock([&] { return totals.next_made(); });
}

// The items of the dict being built, in the order of making: each key (borrowed from the dict)
// and the entry that holds its count.
struct MadeItems {
  std::vector<PyObject*> keys;
  std::vector<const ShardTotals::Entry*> entries;
};

// The int of a count. Most tokens of a large count share a few small counts, whose ints are the
// process's shared ones.
PyObject* make_count(std::uint64_t count) {
  constexpr std::uint32_t kSharedCounts = 1024;
  if (count >= kSharedCounts) return make_uint(count);
  const SharedIdInts shared = shared_id_ints(kSharedCounts);
  return shared.ints == nullptr ? nullptr : shared.make(static_cast<std::uint32_t>(count));
}

// Adds an item to `dict` for every entry as it is made, its count then for the value.
bool add_made_items(PyObject* dict, ShardTotals& totals, MadeItems& items) {
  for (;;) {
    ShardTotals::Batch made = next_made(totals);
    if (made.empty()) return true;
    for (const ShardTotals::Made& fresh : made) {
      PyRef key(make_str(fresh.entry->key));
      PyRef count(key ? make_count(fresh.count) : nullptr);
      if (!count || PyDict_SetItem(dict, key.get(), count.get()) < 0) return false;
      items.keys.push_back(key.get());
      items.entries.push_back(fresh.entry);
    }
  }
}

// Gives the entries counted again since they were made their final counts.
bool update_changed_items(PyObject* dict, const MadeItems& items) {
  for (std::size_t i = 0; i < items.keys.size(); ++i) {
    if (!items.entries[i]->changed) continue;
    PyRef count(make_count(items.entries[i]->count));
    if (!count || PyDict_SetItem(dict, items.keys[i], count.get()) < 0) return false;
  }
  return true;
}

// Fills `dict` as the entries are made, then gives the changed ones their final counts.
bool fill_counts_dict(PyObject* dict, ShardTotals& totals) {
  MadeItems items;
  if (!add_made_items(dict, totals, items)) return false;
  if (totals.error()) return raise_io_error(*totals.error()), false;
  return update_changed_items(dict, items);
}

// The dict of count_frequencies, built while the shards are still being read. The lock is taken
// back while it is built, so the dict is a plain pointer (see without_interpreter_lock).
PyObject* make_counts_dict(ShardTotals& totals) {
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  if (fill_counts_dict(dict, totals)) return dict;
  Py_DECREF(dict);
  return nullptr;
}

PyObject* count_frequencies_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  PyObject* bound[3] = {};
  std::vector<std::string> paths;
  double weight = 0;
  std::uint64_t limit = 0;
  if (!bind_fastcall(kCountFrequenciesEntry.call, args, nargs, kwnames, bound) ||
      !convert_paths(bound[0], paths) || !convert_numbers(bound[1], bound[2], weight, limit)) {
    return nullptr;
  }
  if (paths.empty()) return PyDict_New();
  auto totals = without_interpreter_lock([&] { return start_shard_totals(paths, weight, limit); });
  PyObject* counts = make_counts_dict(*totals);
  without_interpreter_lock([&] { totals.reset(); });  // waits for the run and frees the totals
  return counts;
}

}  // namespace

const FunctionEntry kCountInTextEntry{
    {nullptr, "count_in_text", kCountInTextParams}, count_in_text_entry, kCountInTextDoc};
const FunctionEntry kCountFrequenciesEntry{{nullptr, "count_frequencies", kCountFrequenciesParams},
                                           count_frequencies_entry,
                                           kCountFrequenciesDoc};

}  // namespace sorn::accel
