// The records of the two model files, read with the JSON reader's record rules.
#include "bpe/vocab.h"

#include "support/json_record.h"

namespace sorn {

namespace {

// The callback of json_read_record gets a field's position in this list, so these names and the
// switch cases below must stay in the same order.
constexpr const char* kTokenizerFields[] = {"added_tokens", "model"};
constexpr JsonRecordSpec kTokenizerSpec = {
    "struct TokenizerJson", "struct TokenizerJson with 2 elements", kTokenizerFields, 2, 2};

// Positions 0 to 6 here match the cases of read_added_token, with "normalized" taken by its
// default case.
constexpr const char* kAddedTokenFields[] = {"id",     "content", "special",   "single_word",
                                             "lstrip", "rstrip",  "normalized"};
constexpr JsonRecordSpec kAddedTokenSpec = {
    "struct AddedTokenJson", "struct AddedTokenJson with 7 elements", kAddedTokenFields, 7, 2};

constexpr const char* kModelFields[] = {"type", "vocab", "merges"};
constexpr JsonRecordSpec kModelSpec = {"struct ModelJson", "struct ModelJson with 3 elements",
                                       kModelFields, 3, 3};

// A merge is a two-element JSON array; read_merge sends position 0 to the pair's first string and
// 1 to its second.
constexpr const char* kMergeFields[] = {"0", "1"};
constexpr JsonRecordSpec kMergeSpec = {"a tuple of size 2", "a tuple of size 2", kMergeFields, 2, 2,
                                       /*array_only=*/true};

constexpr const char* kMappingFields[] = {"word_to_codepoint"};
constexpr JsonRecordSpec kMappingSpec = {
    "struct SornMappingJson", "struct SornMappingJson with 1 element", kMappingFields, 1, 1};

bool read_added_token(JsonReader& r, AddedTokenJson& token) {
  // Each case reads one field's value straight into the matching member of `token`.
  return json_read_record(r, kAddedTokenSpec, [&](std::size_t field) {
    switch (field) {
      case 0:
        return json_read_u32(r, token.id);
      case 1:
        return json_read_string_value(r, token.content);
      case 2:
        return json_read_bool(r, token.special);
      case 3:
        return json_read_bool(r, token.single_word);
      case 4:
        return json_read_bool(r, token.lstrip);
      case 5:
        return json_read_bool(r, token.rstrip);
      default:
        return json_read_bool(r, token.normalized);
    }
  });
}

// Reads a map from string to u32; a repeated key takes the later value.
template <typename Map>
bool read_u32_map(JsonReader& r, Map& out) {
  if (!json_begin_map(r, "a map")) return false;
  // `first` is true only on the first pass and is handed to json_next_key with each call.
  for (bool first = true;; first = false) {
    bool more = false;
    std::string_view key;
    if (!json_next_key(r, first, key, more)) return false;
    // `more` false means json_next_key reached the map's end, which is a success even for an empty
    // map.
    if (!more) return true;
    // The key is copied into an owned string before the colon and value are read, and that string
    // is what the map stores.
    std::string owned_key(key);
    std::uint32_t value = 0;
    if (!json_read_colon(r) || !json_read_u32(r, value)) return false;
    // insert_or_assign, not insert, is what makes a repeated key keep its later value.
    out.insert_or_assign(std::move(owned_key), value);
  }
}

bool read_merge(JsonReader& r, std::pair<std::string, std::string>& merge) {
  return json_read_record(r, kMergeSpec, [&](std::size_t field) {
    return json_read_string_value(r, field == 0 ? merge.first : merge.second);
  });
}

bool read_merges(JsonReader& r, std::vector<std::pair<std::string, std::string>>& out) {
  if (!json_begin_list(r, "a sequence")) return false;
  for (bool first = true;; first = false) {
    bool more = false;
    if (!json_next_element(r, first, more)) return false;
    if (!more) return true;
    // The pair is appended before it is read, so on failure a partly filled pair stays at the back
    // of `out`.
    if (!read_merge(r, out.emplace_back())) return false;
  }
}

// Runs `read_record` over a whole file: one value, then only white space.
template <typename ReadRecord>
bool parse_file(std::string_view bytes, std::string& error, ReadRecord read_record) {
  // A fresh reader over the whole input; nothing is consumed before `read_record` runs.
  JsonReader r;
  r.input = bytes;
  if (read_record(r) && json_expect_end(r)) return true;
  // `error` is written only on failure and is left as it was on success.
  error = json_error_text(r);
  return false;
}

}  // namespace

bool read_added_tokens(JsonReader& r, std::vector<AddedTokenJson>& out) {
  if (!json_begin_list(r, "a sequence")) return false;
  // Same walk as read_merges: append an element, then read into it, stopping at the first failure.
  for (bool first = true;; first = false) {
    bool more = false;
    if (!json_next_element(r, first, more)) return false;
    if (!more) return true;
    if (!read_added_token(r, out.emplace_back())) return false;
  }
}

bool read_model_json(JsonReader& r, ModelJson& out) {
  // Field 0 is "type", 1 is "vocab" (a string-to-u32 map) and 2 is "merges".
  return json_read_record(r, kModelSpec, [&](std::size_t field) {
    switch (field) {
      case 0:
        return json_read_string_value(r, out.type);
      case 1:
        return read_u32_map(r, out.vocab);
      default:
        return read_merges(r, out.merges);
    }
  });
}

bool parse_tokenizer_json(std::string_view bytes, TokenizerJson& out, std::string& error) {
  return parse_file(bytes, error, [&](JsonReader& r) {
    return json_read_record(r, kTokenizerSpec, [&](std::size_t field) {
      // Field 0 is "added_tokens"; field 1, "model", is read by read_model_json.
      return field == 0 ? read_added_tokens(r, out.added_tokens) : read_model_json(r, out.model);
    });
  });
}

bool parse_sorn_mapping_json(std::string_view bytes, SornMappingJson& out, std::string& error) {
  return parse_file(bytes, error, [&](JsonReader& r) {
    // The record has one field, so the field number is ignored.
    return json_read_record(r, kMappingSpec,
                            [&](std::size_t) { return read_u32_map(r, out.word_to_codepoint); });
  });
}

}  // namespace sorn
