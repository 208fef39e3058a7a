#include "bpe/pipeline.h"

#include <string>

#include "bpe/bytelevel.h"
#include "bpe/regex.h"
#include "bpe/special.h"
#include "core/pretok.h"
#include "support/utf8.h"

namespace sorn {

namespace {

// Maps one piece into the reused buffer and merges it.
std::optional<EncodeError> encode_piece(std::string_view piece, const EncoderModel& model,
                                        std::string& buffer, std::vector<TokenId>& ids) {
  bytes_to_mapped_string(piece, buffer);
  return bpe_merge_piece(buffer, model, ids);
}

// Walks the added-token matches of `text`, encoding the chunks between them.
std::optional<EncodeError> encode_around_added_tokens(std::string_view text,
                                                      const SpecialMatcher& matcher,
                                                      const EncoderModel& model,
                                                      std::vector<TokenId>& ids) {
  std::size_t p = 0;
  std::size_t search_from = 0;
  while (search_from <= text.size()) {
    std::optional<SpecialMatch> match = next_special_match(matcher, text, search_from);
    if (!match) break;
    if (p < match->start) {
      if (auto error = encode_plain_chunk(text.substr(p, match->start - p), model, ids)) {
        return error;
      }
    }
    ids.push_back(match->id);
    p = match->end;
    // An empty content matches between any two bytes; step past it so the search moves on.
    search_from = match->end > match->start ? match->end : match->end + 1;
  }
  if (p < text.size()) return encode_plain_chunk(text.substr(p), model, ids);
  return std::nullopt;
}

}  // namespace

EncodedText encode_text(const EncoderModel& model, std::string_view text) {
  std::string substituted;
  if (!model.word_to_pua.empty()) {
    substituted = pretokenize_to_string(text, model.word_to_pua);
    text = substituted;
  }
  EncodedText result;
  result.ids.reserve(text.size() / 3 + 1);
  if (model.special_matcher) {
    result.error = encode_around_added_tokens(text, *model.special_matcher, model, result.ids);
  } else if (!text.empty()) {
    result.error = encode_plain_chunk(text, model, result.ids);
  }
  if (result.error) result.ids.clear();
  return result;
}

std::optional<EncodeError> encode_plain_chunk(std::string_view chunk, const EncoderModel& model,
                                              std::vector<TokenId>& ids) {
  std::string buffer;
  buffer.reserve(64);
  if (!is_valid_utf8(chunk)) return encode_piece(chunk, model, buffer, ids);
  std::size_t p = 0;
  std::size_t search_from = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (search_from < chunk.size() && next_gpt2_match(chunk, search_from, start, end)) {
    if (end == start) {  // the pattern has no empty match; step one character on all the same
      if (start >= chunk.size()) break;
      search_from = start + utf8_sequence_length(static_cast<unsigned char>(chunk[start]));
      continue;
    }
    if (p < start) {
      if (auto error = encode_piece(chunk.substr(p, start - p), model, buffer, ids)) return error;
    }
    if (auto error = encode_piece(chunk.substr(start, end - start), model, buffer, ids)) {
      return error;
    }
    p = end;
    search_from = end;
  }
  if (p < chunk.size()) return encode_piece(chunk.substr(p), model, buffer, ids);
  return std::nullopt;
}

}  // namespace sorn
