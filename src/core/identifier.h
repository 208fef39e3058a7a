#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorn {

// True when `text` is a non-empty ASCII identifier: a letter or '_', then letters, digits, '_'.
bool is_identifier(std::string_view text);

// Appends the sub-words of one non-empty, underscore-free piece to `parts`.
void split_identifier_piece(std::string_view piece, std::vector<std::string>& parts);

// The sub-words of every underscore-separated piece of `text`, in order.
std::vector<std::string> split_identifier(std::string_view text);

}  // namespace sorn
