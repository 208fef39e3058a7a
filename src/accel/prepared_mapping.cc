/*
 * Defines a final Python class whose instances own two native maps, word to single character and
 * single character to word, each built once from a dict so that later calls can read them without
 * converting the dicts again. The constructor binds and checks both arguments, fills a payload
 * with both maps, and only then allocates the instance and hands the payload over; dealloc deletes
 * it. The type object is made on first request and then reused, and extract_prepared_mapping_ref
 * is how other functions check an argument and read its payload in place. Instances offer only
 * their length and a repr.
 */
#include "accel/prepared_mapping.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "absl/strings/str_cat.h"
#include "accel/call.h"
#include "accel/classes.h"
#include "accel/conversions.h"
#include "accel/entries.h"
#include "support/utf8.h"

namespace sorn::accel {
namespace {

constexpr const char* kClassName = "PreparedMapping";
constexpr const char* kConstructorParams[] = {"word_to_pua", "pua_to_word"};
constexpr CallDescription kConstructorCall{kClassName, "__new__", kConstructorParams};
constexpr const char* kClassText =
    "Cached native form of a PUAMapping. Its hash maps are built once and reused across calls,\n"
    "which spreads the cost of converting the dictionaries into maps over many encode and\n"
    "decode calls.";

struct PreparedMappingObject {
  // Owned by the instance; null until prepared_mapping_new stores it, and set back to null when it
  // is dropped.
  PyObject_HEAD PreparedMappingPayload* payload;
};

// The payload of an instance, or nullptr with the missing-payload error set.
const PreparedMappingPayload* payload_of(PyObject* self) {
  const PreparedMappingPayload* payload = reinterpret_cast<PreparedMappingObject*>(self)->payload;
  // Callers pass the null on as their own failure, as prepared_mapping_length does by returning
  // -1.
  if (payload == nullptr) raise_missing_payload(kClassName);
  return payload;
}

bool raise_value_error(const char* message) {
  PyErr_SetString(PyExc_ValueError, message);
  return false;
}

// True when the non-empty UTF-8 `text` holds exactly one character.
bool is_single_character(std::string_view text) {
  // Requires non-empty text, which read_single_character checks first; e.g. "é" is two bytes whose
  // lead byte declares a 2-byte sequence, so true, while "ab" declares 1 against a size of 2, so
  // false.
  return utf8_sequence_length(static_cast<unsigned char>(text[0])) == text.size();
}

// Reads the one character that `text` must hold; `what` names the role in the error messages.
bool read_single_character(std::string_view text, const char* what, char32_t& out) {
  if (text.empty()) {
    // The StrCat temporary lives until the end of the full expression, and PyErr_SetString makes a
    // str from the message before then.
    return raise_value_error(absl::StrCat(what, " must be a non-empty string").c_str());
  }
  if (!is_single_character(text)) {
    return raise_value_error(absl::StrCat(what, " must be a single character").c_str());
  }
  std::size_t pos = 0;
  out = decode_utf8(text, pos);
  return true;
}

bool dict_argument(PyObject* object, const char* name) {
  if (PyDict_Check(object)) return true;
  // Sets the conversion TypeError for a non-dict, then prefixes it with the parameter name.
  raise_cannot_convert(object, "PyDict");
  return prefix_argument_error(name);
}

bool build_word_to_pua(PyObject* dict, WordToPuaMap& map) {
  map.reserve(static_cast<std::size_t>(PyDict_Size(dict)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  // PyDict_Next yields borrowed references. If an entry fails, the map is left partly filled, and
  // prepared_mapping_new frees it with the payload.
  while (PyDict_Next(dict, &position, &key, &value)) {
    std::string word;
    std::string_view character_text;
    char32_t character = 0;
    if (!copy_str(key, word) || !read_str_in_place(value, character_text) ||
        !read_single_character(character_text, "word_to_pua value", character)) {
      return false;
    }
    // The key is copied because the map outlives the dict; the value is read in place only long
    // enough to decode its one character. A later entry with the same key replaces the earlier
    // one.
    map.insert_or_assign(std::move(word), character);
  }
  return true;
}

bool build_pua_to_word(PyObject* dict, PuaToWordMap& map) {
  map.reserve(static_cast<std::size_t>(PyDict_Size(dict)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) {
    std::string_view character_text;
    char32_t character = 0;
    std::string word;
    if (!read_str_in_place(key, character_text) ||
        !read_single_character(character_text, "pua_to_word key", character) ||
        !copy_str(value, word)) {
      return false;
    }
    map.insert_or_assign(character, std::move(word));
  }
  return true;
}

PyObject* prepared_mapping_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* bound[2];
  if (!bind_tuple_and_dict(kConstructorCall, args, kwargs, bound)) return nullptr;
  if (!dict_argument(bound[0], "word_to_pua") || !dict_argument(bound[1], "pua_to_word")) {
    return nullptr;
  }
  // The payload is filled before the instance exists, so a bad entry frees only this unique_ptr,
  // and no half-made instance ever reaches dealloc.
  auto payload = std::make_unique<PreparedMappingPayload>();
  if (!build_word_to_pua(bound[0], payload->word_to_pua) ||
      !build_pua_to_word(bound[1], payload->pua_to_word)) {
    return nullptr;
  }
  PyObject* self = allocate_instance(type);
  if (self == nullptr) return nullptr;
  // Ownership passes to the instance only after allocation succeeds; until then the unique_ptr
  // frees the payload on every early return.
  reinterpret_cast<PreparedMappingObject*>(self)->payload = payload.release();
  return self;
}

void drop_prepared_mapping_payload(PyObject* self) {
  auto* object = reinterpret_cast<PreparedMappingObject*>(self);
  // Nulling before the delete makes any later payload_of on this object raise instead of reading
  // freed memory; deleting null is a no-op.
  delete std::exchange(object->payload, nullptr);
}

void prepared_mapping_dealloc(PyObject* self) {
  drop_prepared_mapping_payload(self);
  // The payload is deleted first, since the memory holding its pointer is what free_instance
  // releases.
  free_instance(self);
}

Py_ssize_t prepared_mapping_length(PyObject* self) {
  const PreparedMappingPayload* payload = payload_of(self);
  if (payload == nullptr) return -1;
  // The length counts word_to_pua alone: dicts of 3 and 2 entries give len 3 and the repr
  // "<PreparedMapping size=3 pua_chars=2>".
  return static_cast<Py_ssize_t>(payload->word_to_pua.size());
}

PyObject* prepared_mapping_repr(PyObject* self) {
  const PreparedMappingPayload* payload = payload_of(self);
  if (payload == nullptr) return nullptr;
  std::string text = absl::StrCat("<PreparedMapping size=", payload->word_to_pua.size(),
                                  " pua_chars=", payload->pua_to_word.size(), ">");
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

const char* prepared_mapping_class_doc() {
  // Static, so the docstring is composed once; keep_for_process keeps it alive because tp_doc
  // points at it.
  static const char* doc =
      keep_for_process(text_signature_doc(kClassName, kConstructorParams, false, kClassText));
  return doc;
}

PyTypeObject* create_prepared_mapping_type() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(prepared_mapping_class_doc())},
      {Py_tp_new, reinterpret_cast<void*>(prepared_mapping_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(prepared_mapping_dealloc)},
      {Py_mp_length, reinterpret_cast<void*>(prepared_mapping_length)},
      {Py_tp_repr, reinterpret_cast<void*>(prepared_mapping_repr)},
      {0, nullptr},
  };
  return create_final_class(kClassName, sizeof(PreparedMappingObject), slots);
}

}  // namespace

PyTypeObject* prepared_mapping_type() {
  static PyTypeObject* type = nullptr;
  // When creation fails, type stays null, so the next call tries again.
  if (type == nullptr) type = create_prepared_mapping_type();
  return type;
}

const PreparedMappingPayload* extract_prepared_mapping_ref(PyObject* object) {
  PyTypeObject* type = prepared_mapping_type();
  if (type == nullptr) return nullptr;
  // PyObject_TypeCheck also accepts subclass instances.
  if (!PyObject_TypeCheck(object, type)) {
    raise_cannot_convert(object, kClassName);
    return nullptr;
  }
  return payload_of(object);
}

}  // namespace sorn::accel
