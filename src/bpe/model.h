#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "bpe/raw_tokens.h"
#include "bpe/special.h"
#include "core/pua_maps.h"

namespace sorn {

using TokenId = std::uint32_t;

// The bytes that each id decodes to, laid end to end: id i gives bytes[offsets[i], offsets[i + 1]).
struct IdBytesTable {
  std::string bytes;
  std::vector<std::size_t> offsets;
};

// Derived from a model by its first decode, once.
struct IdBytesCache {
  std::once_flag once;
  IdBytesTable table;
};

// Derived from a model by its first encode, once; null table when the model cannot use it.
struct RawTokenCache {
  std::once_flag once;
  std::unique_ptr<RawTokenTable> table;
};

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
  // Filled by the first decode and the first encode; the model's data above never changes.
  std::unique_ptr<IdBytesCache> id_bytes = std::make_unique<IdBytesCache>();
  std::unique_ptr<RawTokenCache> raw_tokens = std::make_unique<RawTokenCache>();
};

}  // namespace sorn
