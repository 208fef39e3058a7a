// BPEEncoder.encode, encode_batch, decode and decode_batch.
#include "accel/bpe_encoder_methods.h"

#include <cstdint>
#include <string>
#include <vector>

#include "accel/binding.h"
#include "accel/bpe_encoder.h"
#include "accel/id_ints.h"
#include "accel/ordered_lists.h"
#include "bpe/decoder.h"
#include "bpe/pipeline.h"

namespace sorn::accel {
namespace {

// Each array is one entry's parameter list: binding matches keyword names against it and quotes it
// in its TypeErrors.
constexpr const char* kTextParam[] = {"text"};
constexpr const char* kTextsParam[] = {"texts"};
constexpr const char* kIdsParam[] = {"ids"};
constexpr const char* kIdsListParam[] = {"ids_list"};

using IdList = std::vector<TokenId>;

// Binds the one argument of a method and checks the receiver; yields the receiver's model.
bool bind_method(const FunctionEntry& entry, PyObject* self, PyObject* const* args,
                 Py_ssize_t nargs, PyObject* kwnames, PyObject*& argument,
                 const EncoderModel*& model) {
  // The argument is bound before the receiver is checked, so wrong arguments report the binding
  // TypeError even on a wrong receiver.
  if (!bind_fastcall(entry.call, args, nargs, kwnames, {&argument, 1})) return false;
  model = extract_bpe_encoder_ref(self);
  return model != nullptr;
}

// One token id: an integer from 0 to 4294967295.
bool convert_id(PyObject* item, TokenId& id) {
  std::int64_t value = 0;
  if (!read_int64(item, value)) return false;
  // Anything outside the 32-bit range gets this OverflowError, for example -1 or 4294967296; ints
  // beyond 64 bits already fail inside read_int64.
  if (value < 0 || value > 0xFFFFFFFF) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  id = static_cast<TokenId>(value);
  return true;
}

// Reads a list or tuple of exact ints by index, which is what iterating it would give, as
// no Python code runs. Returns false, leaving no error, at an item of any other type.
bool read_exact_int_list(PyObject* object, IdList& ids) {
  const bool is_list = PyList_CheckExact(object);
  if (!is_list && !PyTuple_CheckExact(object)) return false;
  const Py_ssize_t size = is_list ? PyList_Size(object) : PyTuple_Size(object);
  // The vector is sized up front and filled by index; when this path gives up midway,
  // extract_sequence clears it before refilling.
  ids.resize(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* item = is_list ? PyList_GetItem(object, i) : PyTuple_GetItem(object, i);
    if (!PyLong_CheckExact(item)) return false;
    // A negative int makes this return the all-ones value with OverflowError set, which the check
    // below catches along with values above 4294967295.
    unsigned long long value = PyLong_AsUnsignedLongLong(item);
    if (value > 0xFFFFFFFF) {  // negative, too large, or an error: the general path decides
      PyErr_Clear();
      return false;
    }
    ids[static_cast<std::size_t>(i)] = static_cast<TokenId>(value);
  }
  return true;
}

// The id-list conversion, errors left unprefixed.
bool convert_id_list(PyObject* object, IdList& ids) {
  // Exact lists and tuples of in-range ints take the fast path; int subclasses, other sequences
  // and out-of-range values go through convert_id, which raises the proper error.
  if (read_exact_int_list(object, ids)) return true;
  return extract_sequence(object, ids, convert_id);
}

PyObject* make_id_list(const IdList& ids, const EncoderModel& model) {
  // Each id becomes an int through the SharedIdInts obtained for the model's vocabulary size; a
  // null set stops before any list is made.
  const SharedIdInts shared = shared_id_ints(model.vocab_size);
  if (shared.ints == nullptr) return nullptr;
  return make_list(ids.size(), [&](std::size_t i) { return shared.make(ids[i]); });
}

PyObject* raise_encode_error(const EncodeError& error) {
  PyErr_SetString(PyExc_ValueError, error.message().c_str());
  return nullptr;
}

PyObject* encode_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  PyObject* text_arg = nullptr;
  const EncoderModel* model = nullptr;
  // The text is copied into an owned string because encoding runs without the interpreter lock,
  // when a str's in-place UTF-8 buffer may not be read.
  std::string text;
  if (!bind_method(kEncodeEntry, self, args, nargs, kwnames, text_arg, model) ||
      !str_argument_copy(text_arg, "text", text)) {
    return nullptr;
  }
  EncodedText encoded = without_interpreter_lock([&] { return encode_text(*model, text); });
  if (encoded.error) return raise_encode_error(*encoded.error);
  return make_id_list(encoded.ids, *model);
}

// Appends the id list of an encoded item, or raises its error.
bool append_encoded(PyObject* list, const EncodedText& item, const EncoderModel& model) {
  // The comma expression raises the ValueError and still returns false to the caller.
  if (item.error) return raise_encode_error(*item.error), false;
  PyRef ids(make_id_list(item.ids, model));
  return ids && PyList_Append(list, ids.get()) == 0;
}

PyObject* encode_batch_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  PyObject* texts_arg = nullptr;
  const EncoderModel* model = nullptr;
  std::vector<std::string> texts;
  if (!bind_method(kEncodeBatchEntry, self, args, nargs, kwnames, texts_arg, model) ||
      !extract_texts_argument(texts_arg, texts)) {
    return nullptr;
  }
  // The count is taken before the capture moves `texts`: argument evaluation order is unspecified,
  // so texts.size() inside the call could see the moved-from vector.
  const std::size_t count = texts.size();
  return build_list_in_order<EncodedText>(
      count,
      [model, texts = std::move(texts)](std::size_t i) { return encode_text(*model, texts[i]); },
      [model](PyObject* list, const EncodedText& item) {
        return append_encoded(list, item, *model);
      });
}

PyObject* decode_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  PyObject* ids_arg = nullptr;
  const EncoderModel* model = nullptr;
  IdList ids;
  if (!bind_method(kDecodeEntry, self, args, nargs, kwnames, ids_arg, model)) return nullptr;
  // Only conversion errors get the "argument 'ids': " prefix; binding and receiver errors from
  // bind_method are returned as they are.
  if (!convert_id_list(ids_arg, ids)) return prefix_argument_error("ids"), nullptr;
  // decode_ids reads only the owned id vector and the model, so it runs with the lock released.
  std::string text = without_interpreter_lock([&] { return decode_ids(*model, ids); });
  return make_str(text);
}

PyObject* decode_batch_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  PyObject* ids_list_arg = nullptr;
  const EncoderModel* model = nullptr;
  std::vector<IdList> ids_list;
  if (!bind_method(kDecodeBatchEntry, self, args, nargs, kwnames, ids_list_arg, model)) {
    return nullptr;
  }
  // Each inner item goes through convert_id_list, so a str inside the outer list raises "argument
  // 'ids_list': a str cannot be taken as a list".
  if (!extract_sequence(ids_list_arg, ids_list, convert_id_list)) {
    return prefix_argument_error("ids_list"), nullptr;
  }
  const std::size_t count = ids_list.size();
  return build_list_in_order<std::string>(
      count,
      [model, ids_list = std::move(ids_list)](std::size_t i) {
        return decode_ids(*model, ids_list[i]);
      },
      append_str);
}

}  // namespace

// The owner "BPEEncoder" makes binding errors read "BPEEncoder.encode()"; the doc text is empty.
const FunctionEntry kEncodeEntry{{"BPEEncoder", "encode", kTextParam}, encode_method, ""};
const FunctionEntry kEncodeBatchEntry{
    {"BPEEncoder", "encode_batch", kTextsParam}, encode_batch_method, ""};
const FunctionEntry kDecodeEntry{{"BPEEncoder", "decode", kIdsParam}, decode_method, ""};
const FunctionEntry kDecodeBatchEntry{
    {"BPEEncoder", "decode_batch", kIdsListParam}, decode_batch_method, ""};

}  // namespace sorn::accel
