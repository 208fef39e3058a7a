/*
 * Registers the seven fuzz targets by name in one static table; the returned span points into
 * static storage, so it stays valid for the whole run.
 */
#include "fuzz_targets.h"

#include <array>

namespace sorn::fuzz {

std::span<const FuzzTarget> fuzz_targets() {
  static constexpr std::array<FuzzTarget, 7> kTargets = {{
      {"model_json", fuzz_model_json},
      {"shard_line", fuzz_shard_line},
      {"gzip_stream", fuzz_gzip_stream},
      {"shard_stream", fuzz_shard_stream},
      {"token_matcher", fuzz_token_matcher},
      {"gpt2_matcher", fuzz_gpt2_matcher},
      {"encode_roundtrip", fuzz_encode_roundtrip},
  }};
  return kTargets;
}

}  // namespace sorn::fuzz
