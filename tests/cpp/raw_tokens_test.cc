#include "bpe/raw_tokens.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "bpe/encoder.h"
#include "bpe/pipeline.h"
#include "bpe_test_model.h"

namespace sorn {
namespace {

constexpr TokenId kNone = RawTokenTable::kNone;

// The raw bytes of `text`, followed by the zeros that lookups may read.
std::string padded(std::string_view text) {
  std::string bytes(text);
  bytes.append(RawTokenTable::kReadAhead, '\0');
  return bytes;
}

TokenId find(const RawTokenTable& table, std::string_view key) {
  return table.find(padded(key).data(), key.size());
}

TEST(RawTokenTable, FindsExactlyTheModelsKeys) {
  const std::string long_key(200, 'q');
  EncoderModel model = model_with_all_bytes({
      {"abc", 300},
      {"abcdefg", 301},
      {"abcdefgh", 302},
      {"abcdefghi", 303},
      {"\xE4\xB8\xAD", 304},       // a whole character
      {"\xB8\xAD\xE4", 305},       // a span across two characters
      {"aaaaaaaaXaaaaaaaa", 306},  // the next two share their first and last 8 bytes
      {"aaaaaaaaYaaaaaaaa", 307},
      {long_key, 308},
      {std::string("a\0b", 3), 309},
  });
  // A token string with a character outside the byte alphabet: no piece ever holds it.
  model.token_to_id["\xE4\xB8\xAD!"] = 310;
  const RawTokenTable* table = raw_token_table(model);
  ASSERT_NE(table, nullptr);
  const struct {
    std::string key;
    TokenId id;
  } cases[] = {
      {"a", 'a'},
      {std::string(1, '\0'), 0},
      {"\xFF", 0xFF},
      {"abc", 300},
      {"abcdefg", 301},
      {"abcdefgh", 302},
      {"abcdefghi", 303},
      {"\xE4\xB8\xAD", 304},
      {"\xB8\xAD\xE4", 305},
      {"aaaaaaaaXaaaaaaaa", 306},
      {"aaaaaaaaYaaaaaaaa", 307},
      {long_key, 308},
      {std::string("a\0b", 3), 309},
      {"ab", kNone},
      {"abcd", kNone},
      {"abcdefghij", kNone},
      {"aaaaaaaaZaaaaaaaa", kNone},
      {long_key.substr(1), kNone},
      {std::string("a\0", 2), kNone},
      {"\xE4\xB8\xAD!", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(find(*table, c.key), c.id) << c.key;
}

// Merging over raw bytes is only taken where it gives the ids of the byte-level merge: every
// byte whose character takes two UTF-8 bytes must be a token ranked below every longer token.
TEST(RawTokenTable, ModelsThatMergeOtherwiseKeepTheByteLevelMerge) {
  auto with_byte_id = [](unsigned char byte, std::optional<TokenId> id) {
    EncoderModel model = model_with_all_bytes({{"ab", 300}, {" a", 290}});
    const std::string key = mapped(std::string(1, static_cast<char>(byte)));
    if (id) {
      model.token_to_id[key] = *id;
    } else {
      model.token_to_id.erase(key);
    }
    return model;
  };
  const struct {
    const char* name;
    EncoderModel model;
    bool has_table;
    std::optional<std::vector<TokenId>> ids;  // none: the text cannot be encoded
  } cases[] = {
      {"every byte ranked first", with_byte_id(' ', ' '), true, {{'x', 290, 'b'}}},
      {"a byte standing for itself missing", with_byte_id('x', std::nullopt), true, std::nullopt},
      {"the space missing", with_byte_id(' ', std::nullopt), false, std::nullopt},
      // The halves of the space join at rank 400, after the pair ab: over raw bytes the space
      // would be whole at once, and the space with a (rank 290) would win.
      {"the space ranked above a longer token", with_byte_id(' ', 400), false, {{'x', 400, 300}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raw_token_table(c.model) != nullptr, c.has_table) << c.name;
    const EncodedText encoded = encode_text(c.model, "x ab");
    EXPECT_EQ(encoded.error.has_value(), !c.ids.has_value()) << c.name;
    if (c.ids) {
      EXPECT_EQ(encoded.ids, *c.ids) << c.name;
    }
  }
}

// Random vocabularies of raw byte strings over an alphabet with bytes of one- and two-byte
// characters, and pieces of every length (both merge paths), some left with a byte that is no
// token: the raw merge gives what the byte-level merge gives, errors included.
TEST(RawMerge, AgreesWithByteLevelMergeOnRandomVocabularies) {
  std::mt19937 rng(2027);
  const std::string alphabet = std::string("ab \n\0\x7F", 6) + "\xE4\xB8\xAD\xE9\xFF";
  for (int vocab_round = 0; vocab_round < 20; ++vocab_round) {
    std::vector<std::pair<std::string, TokenId>> tokens;
    for (int t = 0; t < 80; ++t) {
      std::string token(2 + rng() % 6, ' ');
      for (char& c : token) c = alphabet[rng() % alphabet.size()];
      tokens.emplace_back(token, 256 + rng() % 1000);
    }
    EncoderModel model = model_with_all_bytes(tokens);
    if (vocab_round % 2 == 1) model.token_to_id.erase("b");  // stands for itself: may be missing
    const RawTokenTable* table = raw_token_table(model);
    ASSERT_NE(table, nullptr);
    for (int piece_round = 0; piece_round < 40; ++piece_round) {
      std::string piece(1 + rng() % 150, ' ');
      for (char& c : piece) c = alphabet[rng() % alphabet.size()];
      std::vector<TokenId> expected = {7};
      std::vector<TokenId> ids = {7};
      auto expected_error = bpe_merge_piece(mapped(piece), model, expected);
      const std::string buffer = padded(piece);
      auto error =
          bpe_merge_raw_piece(std::string_view(buffer.data(), piece.size()), *table, kNone, ids);
      ASSERT_EQ(error.has_value(), expected_error.has_value()) << piece;
      if (error) {
        EXPECT_EQ(error->kind, expected_error->kind);
        EXPECT_EQ(error->byte, expected_error->byte);
      }
      ASSERT_EQ(ids, expected) << piece;
    }
  }
}

// A piece that is itself a token skips its merges only once they are known to give that token:
// a vocabulary may hold a token that no merge forms.
TEST(RawTokenTable, PieceThatIsATokenNoMergeFormsIsStillMerged) {
  EncoderModel model = model_with_all_bytes({{"abc", 300}, {"de", 280}, {"def", 290}});
  const RawTokenTable* table = raw_token_table(model);
  ASSERT_NE(table, nullptr);
  const std::vector<TokenId> abc = {'a', 'b', 'c'};
  const std::vector<TokenId> once = {'a', 'b', 'c', 290, ' ', 'a', 'b', 'c', ' ', 290};
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(encode_text(model, "abc").ids, abc);
    EXPECT_EQ(encode_text(model, "def").ids, std::vector<TokenId>{290});
    EXPECT_EQ(encode_text(model, "abcdef abc def").ids, once);
  }
  EXPECT_EQ(table->marks().get(300), SelfMergeMarks::Mark::kMergesOtherwise);
  EXPECT_EQ(table->marks().get(290), SelfMergeMarks::Mark::kMergesToItself);
  // Long texts remember their pieces as well.
  std::string text;
  std::vector<TokenId> expected;
  while (text.size() < 2000) {
    text += "abcdef abc def";
    expected.insert(expected.end(), once.begin(), once.end());
  }
  EXPECT_EQ(encode_text(model, text).ids, expected);
}

// Several strings may share one id. What merging one of them gives says nothing of the others:
// ab merges into its token, while no merge forms xyz, whatever was encoded before.
TEST(RawTokenTable, StringsSharingAnIdAreEachMerged) {
  const std::map<std::string, std::vector<TokenId>> expected = {{"ab", {256}},
                                                                {"xyz", {'x', 'y', 'z'}}};
  const std::vector<std::vector<std::string>> orders = {{"ab", "xyz"}, {"xyz", "ab"}};
  for (const auto& order : orders) {
    EncoderModel model = model_with_all_bytes({{"ab", 256}, {"xyz", 256}});
    ASSERT_NE(raw_token_table(model), nullptr);
    std::string long_text;  // long texts remember their pieces as well
    std::vector<TokenId> long_ids;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& text : order) {
        EXPECT_EQ(encode_text(model, text).ids, expected.at(text)) << text << " after " << order[0];
      }
    }
    while (long_text.size() < 1000) {
      for (const std::string& text : order) {
        long_text += text + "\n";
        long_ids.insert(long_ids.end(), expected.at(text).begin(), expected.at(text).end());
        long_ids.push_back('\n');
      }
    }
    EXPECT_EQ(encode_text(model, long_text).ids, long_ids) << order[0];
  }
}

}  // namespace
}  // namespace sorn
