#pragma once

// Small hand-built EncoderModels for the encoding and decoding tests.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bpe/bytelevel.h"
#include "bpe/model.h"
#include "bpe/special.h"

namespace sorn {

// The byte-level form of plain text.
inline std::string mapped(std::string_view text) {
  std::string out;
  bytes_to_mapped_string(text, out);
  return out;
}

// A model whose vocabulary holds the byte-level forms of the plain-text `tokens` with their ids.
inline EncoderModel model_with_tokens(const std::vector<std::pair<std::string, TokenId>>& tokens) {
  EncoderModel model;
  TokenId largest = 0;
  for (const auto& [text, id] : tokens) largest = std::max(largest, id);
  model.vocab_size = largest + 1;
  model.id_to_token.resize(model.vocab_size);
  for (const auto& [text, id] : tokens) {
    model.token_to_id[mapped(text)] = id;
    model.id_to_token[id] = mapped(text);
  }
  return model;
}

// The 256 one-byte tokens with id = byte value, plus `extra` tokens.
inline EncoderModel model_with_all_bytes(std::vector<std::pair<std::string, TokenId>> extra) {
  for (unsigned b = 0; b < 256; ++b) extra.emplace_back(std::string(1, static_cast<char>(b)), b);
  return model_with_tokens(extra);
}

// A model that holds every substring of the plain `text` as a token, shorter ones with lower
// ids, and the 256 one-byte tokens: each piece of `text` merges into exactly one token.
inline EncoderModel model_with_all_substrings(std::string_view text) {
  std::vector<std::pair<std::string, TokenId>> tokens;
  TokenId next_id = 256;
  for (std::size_t length = 2; length <= text.size(); ++length) {
    for (std::size_t begin = 0; begin + length <= text.size(); ++begin) {
      tokens.emplace_back(std::string(text.substr(begin, length)), next_id++);
    }
  }
  return model_with_all_bytes(tokens);
}

// Adds an added token to `model` and rebuilds its matcher.
inline void add_added_token(EncoderModel& model, const std::string& content, TokenId id) {
  model.added_token_ids[content] = id;
  model.added_token_texts[id] = content;
  if (id >= model.vocab_size) {
    model.vocab_size = id + 1;
    model.id_to_token.resize(model.vocab_size);
  }
  if (model.id_to_token[id].empty()) model.id_to_token[id] = content;
  model.special_matcher = build_special_matcher(model.added_token_ids);
}

}  // namespace sorn
