#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "bpe/encoder.h"
#include "bpe/model.h"

namespace sorn {

// The ids of one text, or the error of the first piece that could not be encoded.
struct EncodedText {
  std::vector<TokenId> ids;
  std::optional<EncodeError> error;  // when set, `ids` is empty
};

// Encodes `text`: PUA words, then added tokens (leftmost-longest), then every other stretch
// cut into GPT-2 pieces and merged.
EncodedText encode_text(const EncoderModel& model, std::string_view text);

// Appends the ids of a stretch free of added tokens: its GPT-2 pieces, gaps included, each
// merged on its own. Returns the error of the first piece that cannot be encoded.
[[nodiscard]] std::optional<EncodeError> encode_plain_chunk(std::string_view chunk,
                                                            const EncoderModel& model,
                                                            std::vector<TokenId>& ids);

}  // namespace sorn
