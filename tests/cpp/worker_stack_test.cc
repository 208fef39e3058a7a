// The deepest work that the module runs on a pool worker, on a thread with the smallest stack
// the pool gives: an overflow ends the test binary (the sanitizer builds run this file too).
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bpe/decoder.h"
#include "bpe/pipeline.h"
#include "bpe/vocab.h"
#include "core/counting.h"
#include "core/pretok.h"
#include "core/shards.h"
#include "gzip_fixture.h"
#include "support/worker_thread.h"

namespace sorn {
namespace {

constexpr int kDeepest = 127;  // the deepest nesting a shard line may hold

// `depth` nested arrays and objects, opened in the repeating order of `kinds` ('[' or '{'),
// around `inner`.
std::string nested(int depth, std::string_view kinds, const std::string& inner) {
  std::string opened, closed;
  for (int i = 0; i < depth; ++i) {
    const bool array = kinds[i % kinds.size()] == '[';
    opened += array ? "[" : "{\"k\\n\": ";
    closed.insert(closed.begin(), array ? ']' : '}');
  }
  return opened + inner + closed;
}

// Shard lines nested to the limit: arrays, objects and both, under a counted text.
std::string deep_lines() {
  std::string lines;
  for (std::string_view kinds : {"[", "{", "[{", "{{["}) {
    lines += nested(kDeepest, kinds, "\"s\\u00e9\"") + "\n";
    lines += "{\"text\": \"fooBar baz_qux\\n\", \"deep\": " +
             nested(kDeepest - 2, kinds, "[1.5e3, true, null]") + "}\n";
  }
  return lines;
}

struct DeepWork {
  std::vector<std::string> shard_paths;  // deep lines, then one nested a level too deep
  std::unique_ptr<EncoderModel> model;   // loaded, never encoded with: its tables derive here
  std::string text;                      // code, PUA words, long pieces and an added token
  std::string outcome;                   // what the work found, checked after it ends
};

void do_deep_work(DeepWork& work) {
  auto counted = count_shard_file(work.shard_paths[0], 0.5, 64);
  auto too_deep = count_shard_file(work.shard_paths[1], 0.5, 64);
  const EncodedText encoded = encode_text(*work.model, work.text);
  const std::string decoded = decode_ids(*work.model, encoded.ids);
  const std::string substituted = pretokenize_to_string(work.text, work.model->word_to_pua);
  const std::vector<std::string> pieces = sorn_split_text(work.text, work.model->word_to_pua);
  TokenCounts counts;
  TokenBoosts boosts;
  count_tokens_into(work.text, counts, boosts, 0.5, 64);
  work.outcome =
      std::string(counted.ok() ? "counted " : "failed ") +
      std::to_string(counted.ok() ? counted.value().counts.at("fooBar") : 0) + "; " +
      (too_deep.ok() ? "read" : too_deep.error().text()) + "; " +
      (decoded == work.text ? "round trip" : "changed") + "; " +
      (reverse_pua_substitute(substituted, work.model->pua_to_word) == work.text ? "reversed"
                                                                                 : "not reversed");
  (void)pieces;
}

// Runs `work` on a thread of its own with the smallest stack that a worker gets.
void run_on_smallest_worker_stack(DeepWork& work) {
  struct Call {
    DeepWork* work;
    std::promise<void> done;
  } call{&work, {}};
  std::future<void> done = call.done.get_future();
  auto entry = [](void* argument) -> void* {
    auto* call = static_cast<Call*>(argument);
    do_deep_work(*call->work);
    call->done.set_value();
    return nullptr;
  };
  ASSERT_TRUE(start_worker_thread(smallest_worker_stack_size(), entry, &call));
  done.wait();
}

TEST(WorkerStack, TheSmallestStackHoldsTheDeepestWork) {
  const std::string models = std::string(SORN_TEST_DATA_DIR) + "/models/gpt2-pua/";
  auto loaded = load_bpe_encoder(models + "tokenizer.json", models + "sorn_mapping.json");
  ASSERT_TRUE(loaded.ok());
  DeepWork work;
  work.model = std::move(loaded.value());
  work.shard_paths = {
      testing_gzip::write_temp_file(testing_gzip::gzip_member(deep_lines())),
      testing_gzip::write_temp_file(testing_gzip::gzip_member(nested(kDeepest + 1, "{[", "1"))),
  };
  for (int i = 0; i < 20; ++i) {
    work.text += "def getValue(self):\n    return self._value  # caf\u00e9 \U0001F600<|endoftext|>";
  }
  work.text += std::string(5000, 'a') + " " + std::string(3000, '7') + " \u4e2d\u6587";
  run_on_smallest_worker_stack(work);
  for (const std::string& path : work.shard_paths) unlink(path.c_str());
  EXPECT_EQ(work.outcome,
            "counted 4; shard JSON parse error: recursion limit exceeded at line 1 column 576; "
            "round trip; reversed");
}

}  // namespace
}  // namespace sorn
