// Backtracking references of the two matchers' patterns, spelled out alternative by alternative
// in the reference engine: the fuzz targets and the matcher tests compare the scanners with them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "reference_regex.h"

namespace sorn::fuzz {

// The reference recurses once per character it takes, so it is given texts of this many bytes
// at most.
inline constexpr std::size_t kMaxReferenceTextBytes = 512;

// The match sequence of TOKEN_PATTERN over the valid UTF-8 `text`.
std::vector<RefMatch> token_reference_matches(std::string_view text);

// The match sequence of GPT2_REGEX over the valid UTF-8 `text`, whose end is the end of the text.
std::vector<RefMatch> gpt2_reference_matches(std::string_view text);

}  // namespace sorn::fuzz
