// The batch paths as the binding runs them: many texts on the worker pool against one shared,
// loaded model. Results must equal the serial ones (the ThreadSanitizer build runs this file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bpe/decoder.h"
#include "bpe/pipeline.h"
#include "bpe/vocab.h"
#include "core/pretok.h"
#include "support/ordered_batch.h"

namespace sorn {
namespace {

std::unique_ptr<EncoderModel> load_model(const std::string& name) {
  const std::string dir = std::string(SORN_TEST_DATA_DIR) + "/models/" + name + "/";
  auto loaded = load_bpe_encoder(dir + "tokenizer.json", dir + "sorn_mapping.json");
  EXPECT_TRUE(loaded.ok());
  return loaded.ok() ? std::move(loaded.value()) : nullptr;
}

// Texts of many kinds, each a little different so that the workers hold different work.
std::vector<std::string> mixed_texts() {
  const std::vector<std::string> kinds = {
      "def parse_config(path):\n    return json.load(open(path))\n",
      "<|endoftext|>Hello world's   end",
      "emoji \U0001F468\u200d\U0001F469\u200d\U0001F467 and caf\u00e9 \u65e5\u672c\u8a9e",
      "for (int i = 0; i <= n; ++i) { total += values[i]; }",
      "   \t\n\n  ",
      "",
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 240; ++i) texts.push_back(kinds[i % kinds.size()] + std::to_string(i));
  return texts;
}

// The results `one(i)` of every index, made on the pool and taken in input order as the binding
// takes them.
template <typename Result, typename One>
std::vector<Result> on_pool(std::size_t count, One one) {
  OrderedResults<Result> made(count, one);
  std::vector<Result> results;
  for (std::size_t i = 0; i < count; ++i) {
    made.wait_for(i);
    results.push_back(made.take(i));
  }
  return results;
}

class SharedModelBatch : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedModelBatch, EncodeAndDecodeOnThePoolEqualSerial) {
  const std::unique_ptr<EncoderModel> model = load_model(GetParam());
  ASSERT_NE(model, nullptr);
  const std::vector<std::string> texts = mixed_texts();
  auto encode = [&](std::size_t i) { return encode_text(*model, texts[i]).ids; };
  const auto ids = on_pool<std::vector<TokenId>>(texts.size(), encode);
  const auto decoded =
      on_pool<std::string>(texts.size(), [&](std::size_t i) { return decode_ids(*model, ids[i]); });
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(ids[i], encode(i)) << texts[i];
    EXPECT_EQ(decoded[i], decode_ids(*model, ids[i])) << texts[i];
  }
}

TEST_P(SharedModelBatch, PreTokenizeOnThePoolEqualsSerial) {
  const std::unique_ptr<EncoderModel> model = load_model(GetParam());
  ASSERT_NE(model, nullptr);
  const std::vector<std::string> texts = mixed_texts();
  auto substitute = [&](std::size_t i) {
    return pretokenize_to_string(texts[i], model->word_to_pua);
  };
  const auto substituted = on_pool<std::string>(texts.size(), substitute);
  const auto restored = on_pool<std::string>(texts.size(), [&](std::size_t i) {
    return reverse_pua_substitute(substituted[i], model->pua_to_word);
  });
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(substituted[i], substitute(i));
    EXPECT_EQ(restored[i], reverse_pua_substitute(substitute(i), model->pua_to_word));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SharedModelBatch, ::testing::Values("gpt2", "gpt2-pua"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace sorn
