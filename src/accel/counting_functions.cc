// count_in_text and count_frequencies.
#include "accel/counting_functions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accel/binding.h"
#include "core/counting.h"
#include "core/shards.h"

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

// Counts every shard, and starts merging them in path order with the credit folded in.
IoResult<std::unique_ptr<PartitionMerge>> count_all_shards(const std::vector<std::string>& paths,
                                                           double weight, std::uint64_t limit) {
  if (paths.empty()) return std::unique_ptr<PartitionMerge>();
  return start_shard_merge(paths, weight, limit);
}

// The totals of partition `p`, waited for without the interpreter lock when still being merged.
const TokenCounts& merged_totals(PartitionMerge& merge, std::size_t p) {
  if (merge.ready(p)) return merge.totals(p);
  return *without_interpreter_lock([&] { return &merge.totals(p); });
}

// The dict of count_frequencies, one item per entry of every partition, built while the later
// partitions are still being merged.
PyObject* make_counts_dict(PartitionMerge* merge) {
  PyRef dict(PyDict_New());
  if (!dict || merge == nullptr) return dict.release();
  CountInts ints;
  auto make_int = [&](std::uint64_t count) { return ints.make(count); };
  for (std::size_t p = 0; p < merge->partitions(); ++p) {
    if (!add_str_keyed_items(dict.get(), merged_totals(*merge, p), make_int)) return nullptr;
  }
  return dict.release();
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
  auto merge = without_interpreter_lock([&] { return count_all_shards(paths, weight, limit); });
  if (!merge.ok()) return raise_io_error(merge.error());
  PyObject* counts = make_counts_dict(merge.value().get());
  without_interpreter_lock([&] { merge.value().reset(); });  // waits for and frees the totals
  return counts;
}

}  // namespace

const FunctionEntry kCountInTextEntry{
    {nullptr, "count_in_text", kCountInTextParams}, count_in_text_entry, kCountInTextDoc};
const FunctionEntry kCountFrequenciesEntry{{nullptr, "count_frequencies", kCountFrequenciesParams},
                                           count_frequencies_entry,
                                           kCountFrequenciesDoc};

}  // namespace sorn::accel
