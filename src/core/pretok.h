#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/pua_maps.h"

namespace sorn {

// `text` with every known word, or identifier sub-word, replaced by its mapped character.
std::string pretokenize_to_string(std::string_view text, const WordToPuaMap& word_to_pua);

// The same substitution, returned as the list of pieces.
std::vector<std::string> sorn_split_text(std::string_view text, const WordToPuaMap& word_to_pua);

// True for U+E000..U+F8FF, U+F0000..U+FFFFD and U+100000..U+10FFFD.
inline bool is_pua_code_point(char32_t cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) ||
         (cp >= 0x100000 && cp <= 0x10FFFD);
}

// `text` with every PUA character that `pua_to_word` knows turned back into its word.
std::string reverse_pua_substitute(std::string_view text, const PuaToWordMap& pua_to_word);

}  // namespace sorn
