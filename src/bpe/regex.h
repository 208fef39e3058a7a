#pragma once

#include <cstddef>
#include <string_view>

namespace sorn {

// Finds the leftmost-first GPT2_REGEX match that begins at or after byte `pos` of the valid
// UTF-8 `chunk`, whose end counts as the end of the text. Returns false when there is none.
bool next_gpt2_match(std::string_view chunk, std::size_t pos, std::size_t& start, std::size_t& end);

}  // namespace sorn
