// The fuzz targets. Each takes one input of any bytes and aborts through SORN_CHECK when the
// code under test breaks one of its promises; libFuzzer drives them, and a C++ test replays
// their corpora.
#pragma once

#include <span>
#include <string_view>

namespace sorn::fuzz {

// Parses the input as a tokenizer file and as a mapping file.
void fuzz_model_json(std::string_view data);

// Reads each line of the input as a shard line.
void fuzz_shard_line(std::string_view data);

// Streams the input as a gzip file and compares the result with zlib's own gzip decoder.
void fuzz_gzip_stream(std::string_view data);

// Counts the input, repeated and compressed, as a shard file and compares the counts (or the
// error) with those of its lines read one by one.
void fuzz_shard_stream(std::string_view data);

// Compares the code-token matcher with a backtracking reference of its pattern.
void fuzz_token_matcher(std::string_view data);

// Compares the GPT-2 matcher with a backtracking reference of its pattern.
void fuzz_gpt2_matcher(std::string_view data);

// Encodes the input as text with the GPT-2 model and decodes it back.
void fuzz_encode_roundtrip(std::string_view data);

// One target: its name, which is also the name of its corpus directory, and its entry.
struct FuzzTarget {
  const char* name;
  void (*run)(std::string_view data);
};

// Every target.
std::span<const FuzzTarget> fuzz_targets();

}  // namespace sorn::fuzz
