// Long texts whose ids far outnumber the first reservation of the id list (a third of the
// text's bytes): encoding must stay linear in the text, also when every piece repeats.
#include <gtest/gtest.h>

#include <string>

#include "bpe/decoder.h"
#include "bpe/pipeline.h"
#include "bpe_test_model.h"

namespace sorn {
namespace {

TEST(EncodeLongText, RepeatedTinyPiecesGiveOneIdPerByte) {
  const EncoderModel model = model_with_all_bytes({});
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "a_b";  // pieces a, _, ba, _, ba, ..., _, b
  const EncodedText encoded = encode_text(model, text);
  ASSERT_FALSE(encoded.error);
  EXPECT_EQ(encoded.ids.size(), text.size());
  EXPECT_EQ(decode_ids(model, encoded.ids), text);
}

}  // namespace
}  // namespace sorn
