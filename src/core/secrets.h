#pragma once

#include <optional>
#include <string_view>

namespace sorn {

// The name of the lowest-numbered kind of credential found anywhere in `text`, or none.
std::optional<std::string_view> has_secret(std::string_view text);

}  // namespace sorn
