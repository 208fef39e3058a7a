/*
 * Checks that GPT-2 encoding of any fuzzed text gives ids inside the vocabulary and decodes back
 * to the same bytes. The model is loaded once and shared by every run, and a failed load is fatal
 * for the process rather than blamed on one input.
 */
#include <memory>
#include <string>
#include <string_view>

#include "bpe/decoder.h"
#include "bpe/pipeline.h"
#include "bpe/vocab.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "support/fatal.h"

namespace sorn::fuzz {
namespace {

// The GPT-2 model, loaded once per process.
const EncoderModel& gpt2_model() {
  // A function-local static: the lambda runs on the first call only, and every later run reuses
  // the loaded model.
  static const std::unique_ptr<EncoderModel> model = [] {
    const std::string dir = std::string(SORN_FUZZ_MODEL_DIR) + "/";
    auto loaded = load_bpe_encoder(dir + "tokenizer.json", dir + "sorn_mapping.json");
    if (!loaded.ok()) SORN_FATAL("cannot load the GPT-2 model: " + loaded.error().text());
    return std::move(loaded.value());
  }();
  return *model;
}

}  // namespace

void fuzz_encode_roundtrip(std::string_view data) {
  const EncoderModel& model = gpt2_model();
  const std::string text = fuzz_text(data);
  const EncodedText encoded = encode_text(model, text);
  if (encoded.error) SORN_FATAL("GPT-2 cannot encode: " + encoded.error->message());
  for (TokenId id : encoded.ids) SORN_CHECK(id < model.vocab_size, "id beyond the vocabulary");
  const std::string decoded = decode_ids(model, encoded.ids);
  // The round trip must be exact byte for byte, which is possible because fuzz_text only ever
  // hands over valid UTF-8.
  if (decoded != text) SORN_FATAL("decode(encode(x)) != x for x = " + text);
}

}  // namespace sorn::fuzz
