#pragma once

#include <optional>
#include <string_view>

namespace sorn {

// The name of the lowest-numbered kind of credential found anywhere in `text`, or none. An
// OpenAI-form key that lies wholly inside an Anthropic key is part of that key, not a key of its
// own.
std::optional<std::string_view> has_secret(std::string_view text);

}  // namespace sorn
