#include "bpe/encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "bpe_test_model.h"

namespace sorn {
namespace {

constexpr TokenId kNone = 0xFFFFFFFF;

TokenId lookup(const EncoderModel& model, const std::string& bytes) {
  auto it = model.token_to_id.find(bytes);
  return it == model.token_to_id.end() ? kNone : it->second;
}

// The merge loop written out plainly: rescan every rank after each merge.
std::vector<TokenId> reference_merge(const EncoderModel& model, const std::string& piece) {
  std::vector<std::string> parts;
  for (char c : piece) parts.emplace_back(1, c);
  while (parts.size() > 1) {
    std::size_t best = 0;
    TokenId best_rank = kNone;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      TokenId r = lookup(model, parts[i] + parts[i + 1]);
      if (r < best_rank) best_rank = r, best = i;
    }
    if (best_rank == kNone) break;
    parts[best] += parts[best + 1];
    parts.erase(parts.begin() + best + 1);
  }
  std::vector<TokenId> ids;
  for (const auto& part : parts) ids.push_back(lookup(model, part));
  return ids;
}

std::vector<TokenId> merge(const EncoderModel& model, std::string_view plain_piece) {
  std::vector<TokenId> ids;
  auto error = bpe_merge_piece(mapped(plain_piece), model, ids);
  EXPECT_FALSE(error.has_value()) << plain_piece;
  return ids;
}

TEST(BpeMerge, Cases) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, TokenId>> tokens;
    std::string piece;
    std::vector<TokenId> ids;
  } cases[] = {
      {"empty piece", {{"a", 1}}, "", {}},
      {"one byte", {{"a", 1}}, "a", {1}},
      {"no merge", {{"a", 1}, {"b", 2}}, "ab", {1, 2}},
      {"ties go left", {{"a", 1}, {"aa", 2}}, "aaa", {2, 1}},
      {"lowest id wins over position",
       {{"a", 1}, {"b", 2}, {"c", 3}, {"ab", 20}, {"bc", 10}},
       "abc",
       {1, 10}},
      {"lowest id then the whole",
       {{"a", 1}, {"b", 2}, {"c", 3}, {"ab", 20}, {"bc", 10}, {"abc", 30}},
       "abc",
       {30}},
      {"merged part keeps merging", {{"a", 1}, {"b", 2}, {"ab", 3}, {"abab", 4}}, "ababab", {4, 3}},
      {"space merges into its character first", {{" ", 220}, {"t", 83}, {" t", 256}}, " t", {256}},
      {"space without the pair", {{" ", 220}, {"t", 83}}, " t", {220, 83}},
      // Parts start as bytes of the mapped piece: the two bytes of a mapped character merge
      // (id 100) only after the cheaper pair aa (id 50), and aaé is no token.
      {"two-byte character starts as two parts",
       {{"a", 1}, {"\xE9", 100}, {"aa", 50}, {"a\xE9", 5}},
       "aa\xE9",
       {50, 100}},
      {"two-byte character then its pair", {{"a", 1}, {"\xE9", 100}, {"a\xE9", 5}}, "a\xE9", {5}},
  };
  for (const auto& c : cases) {
    EncoderModel model = model_with_tokens(c.tokens);
    EXPECT_EQ(merge(model, c.piece), c.ids) << c.name;
  }
}

TEST(BpeMerge, MissingByteIsAnErrorAndAppendsNothing) {
  EncoderModel model = model_with_tokens({{"a", 1}, {"ab", 2}, {"\xE9", 3}});
  struct Case {
    std::string piece;  // plain text
    std::optional<EncodeError::Kind> kind;
    std::string message;
  } cases[] = {
      {"A", EncodeError::Kind::kSingleByteMissing, "single byte 0x41 missing from vocab"},
      {"~", EncodeError::Kind::kSingleByteMissing, "single byte 0x7E missing from vocab"},
      {"ab", std::nullopt, ""},  // b alone is no token, but it merges with a
      {"ba", EncodeError::Kind::kByteInAlphabet, "byte in alphabet"},
      {"a\xE8", EncodeError::Kind::kByteInAlphabet, "byte in alphabet"},  // two-byte character
      {"\xE8", EncodeError::Kind::kByteInAlphabet, "byte in alphabet"},   // mapped to two bytes
  };
  for (const auto& c : cases) {
    std::vector<TokenId> ids = {42};
    auto error = bpe_merge_piece(mapped(c.piece), model, ids);
    ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.piece;
    if (!error) continue;
    EXPECT_EQ(error->kind, *c.kind) << c.piece;
    EXPECT_EQ(error->message(), c.message) << c.piece;
    EXPECT_EQ(ids, std::vector<TokenId>{42}) << c.piece;
  }
}

TEST(BpeMerge, LargestIdNeverMerges) {
  EncoderModel model = model_with_tokens({{"a", 1}, {"b", 2}});
  model.token_to_id[mapped("ab")] = kNone;
  EXPECT_EQ(merge(model, "ab"), (std::vector<TokenId>{1, 2}));
}

// A random vocabulary over a small alphabet, with pieces of every length: short pieces take
// the rescanning path, long ones the heap path; both must agree with the plain loop.
TEST(BpeMerge, AgreesWithPlainLoopOnRandomVocabularies) {
  std::mt19937 rng(12345);
  const std::string alphabet = "ab \xE9\n";
  for (int vocab_round = 0; vocab_round < 20; ++vocab_round) {
    std::vector<std::pair<std::string, TokenId>> tokens;
    for (char c : alphabet) {
      if (rng() % 8 != 0) tokens.emplace_back(std::string(1, c), rng() % 1000);
    }
    for (int t = 0; t < 60; ++t) {
      std::string token(2 + rng() % 5, ' ');
      for (char& c : token) c = alphabet[rng() % alphabet.size()];
      tokens.emplace_back(token, rng() % 1000);
    }
    EncoderModel model = model_with_tokens(tokens);
    for (int piece_round = 0; piece_round < 40; ++piece_round) {
      std::string piece(1 + rng() % 120, ' ');
      for (char& c : piece) c = alphabet[rng() % alphabet.size()];
      std::string mapped_piece = mapped(piece);
      std::vector<TokenId> expected = reference_merge(model, mapped_piece);
      std::vector<TokenId> ids;
      auto error = bpe_merge_piece(mapped_piece, model, ids);
      bool reference_fails = std::find(expected.begin(), expected.end(), kNone) != expected.end();
      ASSERT_EQ(error.has_value(), reference_fails) << piece;
      if (!error) {
        ASSERT_EQ(ids, expected) << piece;
      }
    }
  }
}

TEST(BpeMerge, MegabyteRunMergesInHalvingRounds) {
  // Tokens a^(2^k), the shorter ones first: a run of 2^20 letters becomes 2^16 tokens a^16.
  std::vector<std::pair<std::string, TokenId>> tokens;
  for (TokenId k = 0; k <= 4; ++k) tokens.emplace_back(std::string(std::size_t{1} << k, 'a'), k);
  EncoderModel model = model_with_tokens(tokens);
  std::vector<TokenId> ids = merge(model, std::string(std::size_t{1} << 20, 'a'));
  EXPECT_EQ(ids, std::vector<TokenId>(std::size_t{1} << 16, 4));
  // One letter more leaves a single a at the end.
  ids = merge(model, std::string((std::size_t{1} << 12) + 1, 'a'));
  EXPECT_EQ(ids.size(), (std::size_t{1} << 8) + 1);
  EXPECT_EQ(ids.back(), 0u);
}

}  // namespace
}  // namespace sorn
