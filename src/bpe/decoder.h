#pragma once

#include <span>
#include <string>

#include "bpe/model.h"

namespace sorn {

// The text of `ids`: added tokens give their content, other ids the bytes behind their token
// string, ids without a slot are skipped; ill-formed UTF-8 becomes U+FFFD (one per maximal
// subpart) and PUA characters turn back into their words.
std::string decode_ids(const EncoderModel& model, std::span<const TokenId> ids);

}  // namespace sorn
