// Turning the raw bytes of a fuzz input into the inputs the code under test expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorn::fuzz {

// Valid UTF-8 made from `data`: its valid stretches unchanged, and every byte that does not
// begin a valid character replaced by a character from a fixed set of awkward ones (joiners,
// emoji modifiers, combining marks, rare white space, private-use characters, ...).
std::string fuzz_text(std::string_view data);

// `data` viewed as characters.
inline std::string_view fuzz_bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace sorn::fuzz
