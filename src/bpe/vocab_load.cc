// load_bpe_encoder: the tokenizer file becomes the vocabulary maps, the id table, the added-token
// maps and the matcher before the mapping file is even opened.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "bpe/special.h"
#include "bpe/vocab.h"
#include "support/file.h"

namespace sorn {

namespace {

constexpr TokenId kUnusableId = 0xFFFFFFFF;          // its vocab_size would not fit in 32 bits
constexpr std::uint64_t kSparseSlotLimit = 1 << 24;  // id tables up to this size are always fine
constexpr std::uint64_t kSlotsPerToken = 16;         // beyond it, at most this many per token

std::string to_hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

// The largest id of the vocabulary and the added tokens (0 when there is none).
TokenId largest_id(const TokenizerJson& tokenizer) {
  TokenId largest = 0;
  for (const auto& [token, id] : tokenizer.model.vocab) largest = std::max(largest, id);
  for (const auto& added : tokenizer.added_tokens) largest = std::max(largest, added.id);
  return largest;
}

// Refuses ids that vocab_size cannot cover and id tables far larger than the model.
std::optional<IoError> check_id_range(const TokenizerJson& tokenizer, TokenId largest) {
  if (largest == kUnusableId) {
    return IoError::invalid_data("token id 4294967295 is out of range: ids must be below " +
                                 std::to_string(kUnusableId));
  }
  const std::uint64_t slots = std::uint64_t{largest} + 1;
  const std::uint64_t tokens = tokenizer.model.vocab.size() + tokenizer.added_tokens.size();
  if (slots > kSparseSlotLimit && slots > kSlotsPerToken * tokens) {
    return IoError::invalid_data("token id " + std::to_string(largest) + " needs an id table of " +
                                 std::to_string(slots) + " slots for only " +
                                 std::to_string(tokens) + " tokens");
  }
  return std::nullopt;
}

// The matcher numbers its states with 32 bits: its patterns must hold fewer bytes than that.
std::optional<IoError> check_matcher_size(const EncoderModel& model) {
  std::uint64_t bytes = 0;
  for (const auto& [content, id] : model.added_token_ids) bytes += content.size();
  if (bytes < SpecialMatcher::kNone) return std::nullopt;
  return IoError::invalid_data("added tokens hold too many bytes for the matcher: " +
                               std::to_string(bytes));
}

void fill_added_token_maps(const TokenizerJson& tokenizer, EncoderModel& model) {
  model.added_token_ids.reserve(tokenizer.added_tokens.size());
  model.added_token_texts.reserve(tokenizer.added_tokens.size());
  for (const auto& added : tokenizer.added_tokens) {
    model.added_token_ids.insert_or_assign(added.content, added.id);
    model.added_token_texts.insert_or_assign(added.id, added.content);
  }
}

// Fills token_to_id and id_to_token from the vocabulary, which is taken apart.
void fill_vocabulary(TokenizerJson& tokenizer, EncoderModel& model) {
  absl::flat_hash_set<TokenId> special_ids;
  for (const auto& added : tokenizer.added_tokens) {
    if (added.special) special_ids.insert(added.id);
  }
  model.id_to_token.assign(model.vocab_size, std::string());
  // The vocabulary map already has room for every entry: it becomes token_to_id.
  model.token_to_id = std::move(tokenizer.model.vocab);
  for (auto it = model.token_to_id.begin(); it != model.token_to_id.end();) {
    model.id_to_token[it->second] = it->first;
    if (special_ids.contains(it->second)) {
      model.token_to_id.erase(it++);
    } else {
      ++it;
    }
  }
  for (const auto& added : tokenizer.added_tokens) {
    if (model.id_to_token[added.id].empty()) model.id_to_token[added.id] = added.content;
  }
}

// Reads, parses and takes apart the tokenizer file (steps up to the matcher).
std::optional<IoError> load_tokenizer(TerminatedPath path, EncoderModel& model) {
  TokenizerJson tokenizer;
  {
    auto file = read_whole_file(path);
    if (!file.ok()) return file.error();
    std::string error;
    if (!parse_tokenizer_json(file.value().view(), tokenizer, error)) {
      return IoError::invalid_data("tokenizer.json parse error: " + error);
    }
  }
  fill_added_token_maps(tokenizer, model);
  const TokenId largest = largest_id(tokenizer);
  if (auto error = check_id_range(tokenizer, largest)) return error;
  model.vocab_size = largest + 1;
  fill_vocabulary(tokenizer, model);
  return check_matcher_size(model);
}

// Reads and parses the mapping file into word_to_pua and pua_to_word.
std::optional<IoError> load_mapping(TerminatedPath path, EncoderModel& model) {
  SornMappingJson mapping;
  {
    auto file = read_whole_file(path);
    if (!file.ok()) return file.error();
    std::string error;
    if (!parse_sorn_mapping_json(file.value().view(), mapping, error)) {
      return IoError::invalid_data("sorn_mapping.json parse: " + error);
    }
  }
  model.word_to_pua.reserve(mapping.word_to_codepoint.size());
  model.pua_to_word.reserve(mapping.word_to_codepoint.size());
  for (const auto& [word, code_point] : mapping.word_to_codepoint) {
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
      return IoError::invalid_data("invalid codepoint U+" + to_hex(code_point) + " for word " +
                                   word);
    }
    model.word_to_pua.insert_or_assign(word, static_cast<char32_t>(code_point));
    model.pua_to_word.insert_or_assign(static_cast<char32_t>(code_point), word);
  }
  return std::nullopt;
}

}  // namespace

IoResult<std::unique_ptr<EncoderModel>> load_bpe_encoder(TerminatedPath tokenizer_path,
                                                         TerminatedPath mapping_path) {
  auto model = std::make_unique<EncoderModel>();
  if (auto error = load_tokenizer(tokenizer_path, *model)) return *std::move(error);
  model->special_matcher = build_special_matcher(model->added_token_ids);
  if (auto error = load_mapping(mapping_path, *model)) return *std::move(error);
  return model;
}

}  // namespace sorn
