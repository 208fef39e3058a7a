// The libFuzzer entry of one target, chosen when compiling: SORN_FUZZ_ENTRY names its function.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sorn::fuzz::SORN_FUZZ_ENTRY(sorn::fuzz::fuzz_bytes(data, size));
  return 0;
}
