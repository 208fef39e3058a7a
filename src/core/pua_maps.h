#pragma once

#include <string>

#include "absl/container/flat_hash_map.h"

namespace sorn {

// Word to the single character that replaces it.
using WordToPuaMap = absl::flat_hash_map<std::string, char32_t>;
// Character to the word it stands for.
using PuaToWordMap = absl::flat_hash_map<char32_t, std::string>;

}  // namespace sorn
