#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sorn {

// The added-token matcher: a leftmost-longest Aho-Corasick automaton over the added-token
// contents and the token id of each pattern. Defined by the special module.
struct SpecialMatcher;

// One added-token match: the byte span [start, end) and its token id.
struct SpecialMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t id = 0;
};

// The leftmost-longest added-token match that begins at or after `pos`, or none.
std::optional<SpecialMatch> next_special_match(const SpecialMatcher& matcher, std::string_view text,
                                               std::size_t pos);

}  // namespace sorn
