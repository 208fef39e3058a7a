#include "support/worker_pool_settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace sorn {

namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of decimal `text` (blanks before and after it and one '+' allowed),
// saturated at the largest 64-bit value; none when `text` is null, malformed or negative.
std::optional<std::uint64_t> whole_number(const char* text) {
  if (text == nullptr) return std::nullopt;
  while (is_blank(*text)) ++text;
  if (*text == '+') ++text;
  if (*text < '0' || *text > '9') return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    unsigned digit = *text - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  while (is_blank(*text)) ++text;
  if (*text != '\0') return std::nullopt;
  return value;
}

}  // namespace

std::size_t worker_count_setting(const char* text, std::size_t fallback) {
  std::optional<std::uint64_t> count = whole_number(text);
  if (!count || *count == 0) return fallback;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*count, kMaxPoolWorkers));
}

std::size_t worker_stack_size_setting(const char* text, std::size_t minimum, std::size_t fallback) {
  std::optional<std::uint64_t> size = whole_number(text);
  if (!size || *size == 0 || *size > kMaxWorkerStackSize) return fallback;
  return std::max(static_cast<std::size_t>(*size), minimum);
}

}  // namespace sorn
