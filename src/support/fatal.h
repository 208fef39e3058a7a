#pragma once

#include <cstddef>
#include <string_view>

namespace sorn {

// Writes one report of a broken invariant to standard error and aborts the process.
[[noreturn]] void fatal_error(const char* file, int line, std::string_view message);

// Reports an allocation of `size` bytes that could not be satisfied, then aborts.
[[noreturn]] void fatal_allocation_failure(std::size_t size);

}  // namespace sorn

#define SORN_FATAL(message) ::sorn::fatal_error(__FILE__, __LINE__, (message))
#define SORN_CHECK(condition, message)     \
  do {                                     \
    if (!(condition)) SORN_FATAL(message); \
  } while (0)
