#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorn {

// The lowest kind found in `text`: the same answer as lowest_kind_by_pattern_set on any valid
// UTF-8 text, in time linear in its length. The two-byte openings of the forms are found in
// blocks of bytes; each is confirmed by reading the body of its form, and runs of body characters
// that several openings share are read once.
std::optional<std::size_t> lowest_kind_by_scan(std::string_view text);

}  // namespace sorn
