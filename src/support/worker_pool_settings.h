#pragma once

#include <cstddef>

namespace sorn {

// The largest number of workers a pool may have.
inline constexpr std::size_t kMaxPoolWorkers = 65535;

// The largest worker stack size, in bytes, that the environment may ask for (16 GiB).
inline constexpr std::size_t kMaxWorkerStackSize = std::size_t{1} << 34;

// The worker count that `text` asks for: a positive whole number, capped at kMaxPoolWorkers
// however large it is. Null (unset), empty, zero, negative or malformed text gives `fallback`.
std::size_t worker_count_setting(const char* text, std::size_t fallback);

// The worker stack size, in bytes, that `text` asks for: a whole number from 1 to
// kMaxWorkerStackSize, raised to `minimum` when below it. Any other text, or null, gives
// `fallback`.
std::size_t worker_stack_size_setting(const char* text, std::size_t minimum, std::size_t fallback);

}  // namespace sorn
