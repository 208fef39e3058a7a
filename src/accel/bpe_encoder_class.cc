// The BPEEncoder class: construction from the two model files, vocab_size, and the release of
// the model. The methods that encode and decode are entries listed in kArgumentMethods.
#include <Python.h>

#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "accel/bpe_encoder.h"
#include "accel/bpe_encoder_methods.h"
#include "accel/call.h"
#include "accel/classes.h"
#include "accel/conversions.h"
#include "accel/entries.h"
#include "accel/results.h"
#include "bpe/vocab.h"
#include "support/file.h"

namespace sorn::accel {
namespace {

constexpr const char* kClassName = "BPEEncoder";
constexpr const char* kConstructorParams[] = {"tokenizer_json", "sorn_mapping_json"};
constexpr CallDescription kConstructorCall{kClassName, "__new__", kConstructorParams};

// The methods that take arguments, in class order (encode, encode_batch, decode, decode_batch);
// vocab_size follows them.
constexpr std::array<const FunctionEntry*, 4> kArgumentMethods = {
    &kEncodeEntry, &kEncodeBatchEntry, &kDecodeEntry, &kDecodeBatchEntry};

struct BpeEncoderObject {
  PyObject_HEAD EncoderModel* model;
};

// The model of an instance, or nullptr with the missing-payload error set.
const EncoderModel* model_of(PyObject* self) {
  const EncoderModel* model = reinterpret_cast<BpeEncoderObject*>(self)->model;
  if (model == nullptr) raise_missing_payload(kClassName);
  return model;
}

PyObject* bpe_encoder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* bound[2];
  if (!bind_tuple_and_dict(kConstructorCall, args, kwargs, bound)) return nullptr;
  std::string_view tokenizer_path;
  std::string_view mapping_path;
  if (!str_argument_in_place(bound[0], "tokenizer_json", tokenizer_path) ||
      !str_argument_in_place(bound[1], "sorn_mapping_json", mapping_path)) {
    return nullptr;
  }
  // The whole load runs with the interpreter lock held, which keeps both strs' UTF-8 buffers
  // valid: the paths are read in place.
  auto loaded = load_bpe_encoder(TerminatedPath::assume_terminated(tokenizer_path),
                                 TerminatedPath::assume_terminated(mapping_path));
  if (!loaded.ok()) return raise_io_error(loaded.error());
  PyObject* self = allocate_instance(type);
  if (self == nullptr) return nullptr;  // the model is released with `loaded`
  reinterpret_cast<BpeEncoderObject*>(self)->model = loaded.value().release();
  return self;
}

void drop_bpe_encoder_payload(PyObject* self) {
  auto* object = reinterpret_cast<BpeEncoderObject*>(self);
  delete std::exchange(object->model, nullptr);
}

void bpe_encoder_dealloc(PyObject* self) {
  drop_bpe_encoder_payload(self);
  free_instance(self);
}

PyObject* bpe_encoder_vocab_size(PyObject* self, PyObject* /*unused*/) {
  const EncoderModel* model = extract_bpe_encoder_ref(self);
  if (model == nullptr) return nullptr;
  return make_uint(model->vocab_size);
}

// The method table, composed once and kept for the life of the process.
PyMethodDef* bpe_encoder_methods() {
  static PyMethodDef* methods = [] {
    auto* table = new std::vector<PyMethodDef>();
    for (const FunctionEntry* entry : kArgumentMethods) {
      table->push_back(make_method_def(*entry, /*is_method=*/true));
    }
    table->push_back(PyMethodDef{
        "vocab_size", bpe_encoder_vocab_size, METH_NOARGS,
        keep_for_process(text_signature_doc("vocab_size", {}, /*is_method=*/true, ""))});
    table->push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    return table->data();
  }();
  return methods;
}

const char* bpe_encoder_class_doc() {
  static const char* doc =
      keep_for_process(text_signature_doc(kClassName, kConstructorParams, false, ""));
  return doc;
}

PyTypeObject* create_bpe_encoder_type() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(bpe_encoder_class_doc())},
      {Py_tp_methods, bpe_encoder_methods()},
      {Py_tp_new, reinterpret_cast<void*>(bpe_encoder_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(bpe_encoder_dealloc)},
      {0, nullptr},
  };
  return create_final_class(kClassName, sizeof(BpeEncoderObject), slots);
}

}  // namespace

PyTypeObject* bpe_encoder_type() {
  static PyTypeObject* type = nullptr;
  if (type == nullptr) type = create_bpe_encoder_type();
  return type;
}

const EncoderModel* extract_bpe_encoder_ref(PyObject* object) {
  PyTypeObject* type = bpe_encoder_type();
  if (type == nullptr) return nullptr;
  if (!check_receiver(object, type, kClassName)) return nullptr;
  return model_of(object);
}

}  // namespace sorn::accel
