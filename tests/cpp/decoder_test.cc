/*
 * Tests decode_ids on a hand-built model. Ids turn into vocabulary tokens or into added-token
 * contents, which are output as they are. Byte-level characters turn back into bytes, while
 * characters outside the table keep their own bytes. Bytes that do not form valid UTF-8 become
 * U+FFFD, one for each maximal ill-formed subpart. Further tests cover PUA characters mapped back
 * to words and decoding as the inverse of encode_text.
 */
#include "bpe/decoder.h"

#include <gtest/gtest.h>

#include "bpe/pipeline.h"
#include "bpe_test_model.h"

namespace sorn {
namespace {

constexpr TokenId kAdded = 500;

// One-byte tokens (id = byte), the tokens of the table below and the added token "<T>".
EncoderModel decoder_model() {
  // Id 256 holds only the first two bytes of a three-byte character, so a character can be split
  // across ids.
  EncoderModel model = model_with_all_bytes({{"\xE2\x82", 256}, {"ab", 257}});
  model.id_to_token.resize(600);  // slots 258..599 hold no token
  model.vocab_size = 600;
  model.id_to_token[300] = "\xE2\x82\xAC";  // U+20AC is not a table character
  add_added_token(model, "<T>", kAdded);
  // 'q' is also the id of the one-byte token q; the cases show the added content wins.
  add_added_token(model, "both", 'q');  // shares the id of the token q
  return model;
}

// Text held back for an unfinished character is flushed as U+FFFD when an added token or the end
// comes first: {256, kAdded, 0xAC} gives a replacement, <T>, then a second replacement for the
// lone 0xAC.
TEST(DecodeIds, Cases) {
  EncoderModel model = decoder_model();
  struct Case {
    const char* name;
    std::vector<TokenId> ids;
    std::string text;
  } cases[] = {
      {"empty list", {}, ""},
      {"ordinary tokens", {'a', 257, 'c'}, "aabc"},
      {"ids at or above vocab_size are skipped", {'a', 600, 0xFFFFFFFF, 'b'}, "ab"},
      {"empty slot contributes nothing", {'a', 400, 'b'}, "ab"},
      {"added id before the vocabulary", {'q'}, "both"},
      {"added content as it is", {'x', kAdded, 'y'}, "x<T>y"},
      {"character split between two tokens", {256, 0xAC}, "\xE2\x82\xAC"},
      {"character split by an added token", {256, kAdded, 0xAC}, "\xEF\xBF\xBD<T>\xEF\xBF\xBD"},
      {"ends inside a character", {'a', 256}, "a\xEF\xBF\xBD"},
      {"character outside the table gives its own bytes", {300}, "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_ids(model, c.ids), c.text) << c.name;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as Python's "replace" does it.
TEST(DecodeIds, ReplacesMaximalSubparts) {
  // With all 256 one-byte tokens, each id decodes to exactly one raw byte, so a case's bytes are
  // its ids.
  EncoderModel model = model_with_all_bytes({});
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xF0\x80\x80", r + r + r},
      {"\xF0\x9F\x98", r},
      {"\xED\xA0\x80", r + r + r},
      {"\xC0\xAF", r + r},
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF5", r},
      {"\xE0\x9F\x80", r + r + r},
      {"\xE1\x80\xE1\x80\x80", r + "\xE1\x80\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xF1\x80\x80\xC3\xA9", r + "\xC3\xA9"},
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) {
    std::vector<TokenId> ids(c.bytes.begin(), c.bytes.end());
    // Masking undoes sign extension where char is signed: '\xF0' widens to 0xFFFFFFF0 and becomes
    // id 0xF0.
    for (TokenId& id : ids) id &= 0xFF;
    EXPECT_EQ(decode_ids(model, ids), c.text);
  }
}

// With no PUA mapping, U+E000 comes out as it is. Once pua_to_word holds it, the word replaces it
// both in a vocabulary token and inside added-token content.
TEST(DecodeIds, PuaCharactersTurnBackIntoWords) {
  const std::string pua = "\xEE\x80\x80";  // U+E000
  EncoderModel model = model_with_all_bytes({{pua, 256}});
  add_added_token(model, "<" + pua + ">", kAdded);
  EXPECT_EQ(decode_ids(model, {{256, kAdded}}), pua + "<" + pua + ">");
  model.word_to_pua["self"] = U'\uE000';
  model.pua_to_word[U'\uE000'] = "self";
  EXPECT_EQ(decode_ids(model, {{256, kAdded}}), "self<self>");
}

// Each text, with added tokens, non-ASCII text, tabs and trailing spaces, must come back unchanged
// from encode_text then decode_ids.
TEST(DecodeIds, InvertsEncoding) {
  EncoderModel model = decoder_model();
  for (std::string text :
       {"", "plain words, and punctuation!", "<T>x<T><T> caf\xC3\xA9 \xE2\x82\xAC",
        "tabs\tand\nnew lines  ", "\xF0\x9F\x98\x80<T>\xF0\x9F\x98\x80"}) {
    EncodedText encoded = encode_text(model, text);
    ASSERT_FALSE(encoded.error.has_value());
    EXPECT_EQ(decode_ids(model, encoded.ids), text);
  }
}

}  // namespace
}  // namespace sorn
