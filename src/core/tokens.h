#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorn {

// One match of TOKEN_PATTERN: the byte span [start, end) of the text.
struct TokenMatch {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Finds the leftmost-first TOKEN_PATTERN match that begins at or after byte `pos` of the valid
// UTF-8 `text`. Returns false when there is none.
bool next_token_match(std::string_view text, std::size_t pos, TokenMatch& match);

// Copies of the texts of all TOKEN_PATTERN matches of `text`, in order.
std::vector<std::string> iter_token_strings(std::string_view text);

}  // namespace sorn
