#pragma once

// Small hand-built EncoderModels for the encoding and decoding tests.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bpe/bytelevel.h"
#include "bpe/model.h"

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

}  // namespace sorn
