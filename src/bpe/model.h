#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "bpe/special.h"
#include "core/pua_maps.h"

namespace sorn {

using TokenId = std::uint32_t;

// A loaded byte-level BPE model. Immutable after the load; shared by all threads.
struct EncoderModel {
  absl::flat_hash_map<std::string, TokenId> token_to_id;  // byte-level token -> id (no specials)
  std::vector<std::string> id_to_token;                   // id -> token text, "" for none
  absl::flat_hash_map<std::string, TokenId> added_token_ids;    // content -> id
  absl::flat_hash_map<TokenId, std::string> added_token_texts;  // id -> content
  std::unique_ptr<SpecialMatcher> special_matcher;  // null when there are no added tokens
  WordToPuaMap word_to_pua;
  PuaToWordMap pua_to_word;
  std::uint32_t vocab_size = 1;
};

}  // namespace sorn
