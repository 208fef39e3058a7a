#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "absl/hash/hash.h"

namespace sorn {

// A hash for maps of words that are looked up once per token of a text: most are identifiers
// of a few bytes, which two overlapping loads and one wide multiply cover; longer ones take
// Abseil's string hash. Takes any string-like key, so that a map of strings is searched with a
// view.
struct WordHash {
  using is_transparent = void;

  std::size_t operator()(std::string_view word) const {
    const std::size_t n = word.size();
    const char* p = word.data();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (n > 16) return absl::Hash<std::string_view>{}(word);
    if (n >= 8) {
      first = load<std::uint64_t>(p);
      last = load<std::uint64_t>(p + n - 8);
    } else if (n >= 4) {
      first = load<std::uint32_t>(p);
      last = load<std::uint32_t>(p + n - 4);
    } else if (n > 0) {
      first = std::uint64_t{byte(p[0])} << 16 | std::uint64_t{byte(p[n / 2])} << 8 | byte(p[n - 1]);
    }
    const __uint128_t product =
        static_cast<__uint128_t>(first ^ 0x9E3779B97F4A7C15) * (last ^ n ^ 0xC2B2AE3D27D4EB4F);
    return static_cast<std::size_t>(static_cast<std::uint64_t>(product) ^
                                    static_cast<std::uint64_t>(product >> 64));
  }

 private:
  template <typename Word>
  static std::uint64_t load(const char* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static std::uint64_t byte(char c) { return static_cast<unsigned char>(c); }
};

}  // namespace sorn
