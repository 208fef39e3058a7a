#pragma once

// The two model files read into records, and the loader that turns them into an EncoderModel.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "bpe/model.h"
#include "support/file.h"
#include "support/io_error.h"
#include "support/json.h"

namespace sorn {

// One element of `added_tokens`.
struct AddedTokenJson {
  TokenId id = 0;
  std::string content;       // literal text, possibly empty
  bool special = false;      // a vocabulary entry with this id stays out of token_to_id
  bool single_word = false;  // read and checked, no effect
  bool lstrip = false;       // read and checked, no effect
  bool rstrip = false;       // read and checked, no effect
  bool normalized = false;   // read and checked, no effect
};

// The value of `model`.
struct ModelJson {
  std::string type;                                 // any string, not used
  absl::flat_hash_map<std::string, TokenId> vocab;  // byte-level token -> id; later keys win
  std::vector<std::pair<std::string, std::string>> merges;  // shape checked, not used
};

// The whole tokenizer file.
struct TokenizerJson {
  std::vector<AddedTokenJson> added_tokens;  // in file order
  ModelJson model;
};

// The whole PUA mapping file.
struct SornMappingJson {
  absl::flat_hash_map<std::string, std::uint32_t> word_to_codepoint;  // later keys win
};

// Reads the value of `added_tokens` into `out`, in file order.
bool read_added_tokens(JsonReader& r, std::vector<AddedTokenJson>& out);

// Reads the value of `model` into `out`.
bool read_model_json(JsonReader& r, ModelJson& out);

// Parses the bytes of a tokenizer file; on failure sets `error` to the reader's text.
bool parse_tokenizer_json(std::string_view bytes, TokenizerJson& out, std::string& error);

// Parses the bytes of a PUA mapping file; on failure sets `error` to the reader's text.
bool parse_sorn_mapping_json(std::string_view bytes, SornMappingJson& out, std::string& error);

// Loads the model from the tokenizer file and then the mapping file (paths used as they are).
IoResult<std::unique_ptr<EncoderModel>> load_bpe_encoder(TerminatedPath tokenizer_path,
                                                         TerminatedPath mapping_path);

}  // namespace sorn
