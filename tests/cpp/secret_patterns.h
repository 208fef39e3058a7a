#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorn {

// The lowest kind found in `text` by one search of the pattern set of all ten forms. Plain and
// slow on some texts, it is the reference that the fast search is checked against.
std::optional<std::size_t> lowest_kind_by_pattern_set(std::string_view text);

}  // namespace sorn
