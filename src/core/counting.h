#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"

namespace sorn {

using TokenCounts = absl::flat_hash_map<std::string, std::uint64_t>;
using TokenBoosts = absl::flat_hash_map<std::string, double>;

// Adds the token counts of `text` and the identifier sub-word credits to the caller's maps.
void count_tokens_into(std::string_view text, TokenCounts& counts, TokenBoosts& boosts,
                       double boost_weight, std::uint64_t max_token_len);

}  // namespace sorn
