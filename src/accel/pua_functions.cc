// sorn_split_text, pretokenize_to_string and reverse_pua_substitute.
#include <string>
#include <vector>

#include "accel/binding.h"
#include "accel/functions.h"
#include "accel/prepared_mapping.h"
#include "core/pretok.h"

namespace sorn::accel {
namespace {

// All three functions take the same parameters, so run_text_entry binds any of them.
constexpr const char* kTextPreparedParams[] = {"text", "prepared"};

// Overload resolution on the work's return type picks the result: a string becomes a str, a vector
// of pieces a list of str.
PyObject* make_result(const std::string& text) { return make_str(text); }
PyObject* make_result(const std::vector<std::string>& pieces) { return make_str_list(pieces); }

// Binds (text, prepared), copies the text, runs `work(text, payload)` without the lock and
// builds its str or list result.
template <typename Work>
PyObject* run_text_entry(const FunctionEntry& entry, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, Work work) {
  PyObject* bound[2];
  std::string text;
  if (!bind_fastcall(entry.call, args, nargs, kwnames, bound) ||
      !str_argument_copy(bound[0], "text", text)) {
    return nullptr;
  }
  // Fails for a non-PreparedMapping or an instance with no payload; the error then gains the
  // parameter name.
  const PreparedMappingPayload* prepared = extract_prepared_mapping_ref(bound[1]);
  if (prepared == nullptr) {
    prefix_argument_error("prepared");
    return nullptr;
  }
  // The payload is read without the lock; it stays valid because the caller's reference keeps the
  // instance alive and its maps are never replaced.
  auto result = without_interpreter_lock([&] { return work(text, *prepared); });
  // Runs after the lock is taken back, as it makes Python objects.
  return make_result(result);
}

PyObject* sorn_split_text_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return run_text_entry(kSornSplitTextEntry, args, nargs, kwnames,
                        [](const std::string& text, const PreparedMappingPayload& prepared) {
                          // Splitting and pretokenizing read word_to_pua; reverse substitution
                          // reads pua_to_word.
                          return sorn_split_text(text, prepared.word_to_pua);
                        });
}

PyObject* pretokenize_to_string_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  return run_text_entry(kPretokenizeToStringEntry, args, nargs, kwnames,
                        [](const std::string& text, const PreparedMappingPayload& prepared) {
                          return pretokenize_to_string(text, prepared.word_to_pua);
                        });
}

PyObject* reverse_pua_substitute_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  return run_text_entry(kReversePuaSubstituteEntry, args, nargs, kwnames,
                        [](const std::string& text, const PreparedMappingPayload& prepared) {
                          return reverse_pua_substitute(text, prepared.pua_to_word);
                        });
}

}  // namespace

// Empty doc text leaves each docstring as its signature alone.
const FunctionEntry kSornSplitTextEntry{
    {nullptr, "sorn_split_text", kTextPreparedParams}, sorn_split_text_entry, ""};
const FunctionEntry kPretokenizeToStringEntry{
    {nullptr, "pretokenize_to_string", kTextPreparedParams}, pretokenize_to_string_entry, ""};
const FunctionEntry kReversePuaSubstituteEntry{
    {nullptr, "reverse_pua_substitute", kTextPreparedParams}, reverse_pua_substitute_entry, ""};

}  // namespace sorn::accel
