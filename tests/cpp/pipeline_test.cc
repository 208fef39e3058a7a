/*
 * Checks that encode_text cuts text into GPT-2 style pieces, matches added tokens and substituted
 * words, fails a whole text on a missing byte, and spells every text back. Most cases build a
 * model holding every substring of the text, so each piece merges into one token and the ids read
 * back as the pieces themselves.
 */
#include "bpe/pipeline.h"

#include <gtest/gtest.h>

#include <random>

#include "bpe/bytelevel.h"
#include "bpe_test_model.h"
#include "support/utf8.h"

namespace sorn {
namespace {

// The plain text of each id, with every piece merged into one token.
std::vector<std::string> pieces_of(const EncoderModel& model, const std::vector<TokenId>& ids) {
  std::vector<std::string> pieces;
  // Token strings are kept in the byte-level alphabet; mapped_string_to_bytes turns each one back
  // into the raw bytes of its piece.
  for (TokenId id : ids) pieces.push_back(mapped_string_to_bytes(model.id_to_token[id]));
  return pieces;
}

std::vector<std::string> encode_pieces(const EncoderModel& model, std::string_view text) {
  EncodedText encoded = encode_text(model, text);
  EXPECT_FALSE(encoded.error.has_value()) << text;
  return pieces_of(model, encoded.ids);
}

TEST(EncodeText, CutsPlainTextIntoGpt2Pieces) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {}},
      {"a   b", {"a", "  ", " b"}},
      {"a \nb", {"a", " ", "\n", "b"}},
      {"hello  ", {"hello", "  "}},
      {"Hello world's", {"Hello", " world", "'s"}},
      {"don't", {"don", "'t"}},
      {"x = 42;", {"x", " =", " 42", ";"}},
      {"a \xEE\x80\x80!", {"a", " \xEE\x80\x80!"}},  // a PUA character is punctuation
  };
  for (const auto& c : cases) {
    // Built per case, because the vocabulary is made from that case's text.
    EncoderModel model = model_with_all_substrings(c.text);
    EXPECT_EQ(encode_pieces(model, c.text), c.pieces) << c.text;
  }
}

TEST(EncodeText, AddedTokens) {
  struct Case {
    const char* name;
    std::vector<std::string> contents;  // ids 1000, 1001, ... in this order
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty text", {"<T>"}, "", {}},
      {"one added token", {"<T>"}, "<T>", {"<T>"}},
      {"two side by side", {"<T>", "<U>"}, "<T><U>", {"<T>", "<U>"}},
      {"inside a word", {"<T>"}, "xx<T>yy", {"xx", "<T>", "yy"}},
      {"leftmost beats longer", {"abc", "bcdef"}, "abcdef", {"abc", "def"}},
      {"longest at one start", {"ab", "abc"}, "abcd", {"abc", "d"}},
      {"white space before a token stays one piece", {"<T>"}, "hello  <T>", {"hello", "  ", "<T>"}},
      {"no match anywhere", {"<T>"}, "a b", {"a", " b"}},
  };
  // In "leftmost beats longer", abc starts first and wins although bcdef is longer; what is left,
  // def, is then cut as plain text.
  for (const auto& c : cases) {
    EncoderModel model = model_with_all_substrings(c.text);
    TokenId id = 1000000;
    // Each content gets the next id in the order of contents, so a match names its content.
    for (const auto& content : c.contents) add_added_token(model, content, id++);
    EXPECT_EQ(encode_pieces(model, c.text), c.pieces) << c.name;
  }
}

TEST(EncodeText, AddedTokensAreMatchedAfterWordSubstitution) {
  const std::string pua = "\xEE\x80\x80";  // U+E000
  EncoderModel model = model_with_all_substrings("x " + pua);
  // Both directions of the word mapping are set, with foo standing for U+E000.
  model.word_to_pua["foo"] = U'\uE000';
  model.pua_to_word[U'\uE000'] = "foo";
  // Substitution comes before the pieces are cut, so " foo" becomes one piece of a space and
  // U+E000.
  EXPECT_EQ(encode_pieces(model, "x foo"), (std::vector<std::string>{"x", " " + pua}));
  add_added_token(model, pua, 900000);
  // Once U+E000 is an added token, it is matched after substitution and takes its own id, which
  // leaves the space a piece of its own; the byte tokens here have the byte's value as id.
  EXPECT_EQ(encode_text(model, "x foo").ids, (std::vector<TokenId>{'x', ' ', 900000}));
  EXPECT_TRUE(encode_text(model, "").ids.empty());
}

TEST(EncodeText, MissingByteFailsTheWholeText) {
  // Only a and the space are tokens, so no other byte can be merged.
  EncoderModel model = model_with_tokens({{"a", 1}, {" ", 2}});
  EXPECT_EQ(encode_text(model, "a a").ids, (std::vector<TokenId>{1, 2, 1}));
  EncodedText encoded = encode_text(model, "a a b a");
  ASSERT_TRUE(encoded.error.has_value());
  EXPECT_EQ(encoded.error->message(), "byte in alphabet");  // the piece " b" is two bytes
  // One failing piece leaves no ids at all, not even the ids of the pieces before it.
  EXPECT_TRUE(encoded.ids.empty());
  encoded = encode_text(model, "a\nb");
  ASSERT_TRUE(encoded.error.has_value());
  EXPECT_EQ(encoded.error->message(), "byte in alphabet");  // U+010A, two bytes
  // A piece of one byte gets its own message, which names the byte.
  encoded = encode_text(model, "b");
  ASSERT_TRUE(encoded.error.has_value());
  EXPECT_EQ(encoded.error->message(), "single byte 0x62 missing from vocab");
}

TEST(EncodePlainChunk, InvalidUtf8IsOnePiece) {
  const std::string chunk = "a b\xFF c";
  EncoderModel model = model_with_all_substrings(chunk);
  std::vector<TokenId> ids;
  // No error is returned, and the invalid byte does not split the chunk: the whole chunk comes
  // back as one piece.
  ASSERT_FALSE(encode_plain_chunk(chunk, model, ids).has_value());
  EXPECT_EQ(pieces_of(model, ids), std::vector<std::string>{chunk});
}

TEST(EncodeText, IdsSpellTheTextBackOnRandomTexts) {
  // Every single byte is a token, plus four merges, so any text can be encoded.
  EncoderModel model =
      model_with_all_bytes({{"ab", 300}, {" a", 301}, {"  ", 302}, {"\xC3\xA9", 303}});
  std::mt19937 rng(99);
  const std::vector<std::string> alphabet = {
      "a", "b", " ", "\n", "'s", "1", "!", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Up to 39 entries of one to four bytes each; the seed is fixed so that a failure repeats.
    for (std::size_t k = rng() % 40; k > 0; --k) text += alphabet[rng() % alphabet.size()];
    EncodedText encoded = encode_text(model, text);
    ASSERT_FALSE(encoded.error.has_value());
    std::string spelled;
    for (TokenId id : encoded.ids) spelled += mapped_string_to_bytes(model.id_to_token[id]);
    EXPECT_EQ(spelled, text);
  }
}

}  // namespace
}  // namespace sorn
