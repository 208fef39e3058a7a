#pragma once

#include <functional>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "support/word_hash.h"

namespace sorn {

// Word to the single character that replaces it.
using WordToPuaMap = absl::flat_hash_map<std::string, char32_t, WordHash, std::equal_to<>>;
// Character to the word it stands for.
using PuaToWordMap = absl::flat_hash_map<char32_t, std::string>;

}  // namespace sorn
