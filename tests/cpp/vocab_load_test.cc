/*
 * Exercises load_bpe_encoder end to end. Each test writes a tokenizer file and a word mapping file
 * to the test temp directory, loads them, and inspects the resulting EncoderModel: its id table,
 * token_to_id, added-token tables, special matcher and word to code point maps. tokenizer_json
 * builds a minimal BPE tokenizer from raw JSON fragments for added tokens and vocabulary. Failures
 * compares exact error texts for missing, damaged, unreadable and out-of-range inputs.
 * BundledModels loads the shipped model directories.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bpe/special.h"
#include "bpe/vocab.h"

namespace sorn {
namespace {

// Writes `content` to a fresh file under the test directory and returns its path.
std::string write_file(const std::string& name, const std::string& content) {
  // The same name gives the same path on each call, so every call to load overwrites t.json and
  // m.json.
  const std::string path = testing::TempDir() + "sorn_vocab_load_" + name;
  // The temporary stream is flushed and closed at the end of this statement, before the loader
  // opens the path.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Fragments are pasted in without escaping, so callers pass ready JSON member lists; merges is
// always empty.
std::string tokenizer_json(const std::string& added, const std::string& vocab) {
  return R"({"added_tokens":[)" + added + R"(],"model":{"type":"BPE","vocab":{)" + vocab +
         R"(},"merges":[]}})";
}

// A mapping with no words, the default for tests that only concern the tokenizer file.
const std::string kEmptyMapping = R"({"word_to_codepoint":{}})";

// On failure the error text is reported as a test failure and null is returned, so callers that
// dereference the result depend on the load succeeding.
std::unique_ptr<EncoderModel> load(const std::string& tokenizer,
                                   const std::string& mapping = kEmptyMapping) {
  auto result = load_bpe_encoder(write_file("t.json", tokenizer), write_file("m.json", mapping));
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text());
  return result.ok() ? std::move(result.value()) : nullptr;
}

// Collapses success to "(loaded)" so a successful load and each error compare as one string.
std::string load_error(const std::string& tokenizer_path, const std::string& mapping_path) {
  auto result = load_bpe_encoder(tokenizer_path, mapping_path);
  return result.ok() ? "(loaded)" : result.error().text();
}

// Copies the id table so it can be compared against a literal vector.
std::vector<std::string> slots(const EncoderModel& model) { return model.id_to_token; }

TEST(LoadBpeEncoder, IdTableAndVocabSize) {
  // Even with no tokens the table holds one empty slot, and with no added tokens there is no
  // special matcher.
  auto empty = load(tokenizer_json("", ""));
  EXPECT_EQ(empty->vocab_size, 1u);
  EXPECT_EQ(slots(*empty), std::vector<std::string>{""});
  EXPECT_EQ(empty->special_matcher, nullptr);

  // Ids may leave gaps, which hold empty strings: the highest id 5 gives 6 slots.
  auto gap = load(tokenizer_json("", R"("a":5)"));
  EXPECT_EQ(gap->vocab_size, 6u);
  EXPECT_EQ(slots(*gap), (std::vector<std::string>{"", "", "", "", "", "a"}));

  // An added token above every vocabulary id grows the table to 11 slots; an added token without
  // the special flag still gets a matcher.
  auto added_above = load(tokenizer_json(R"({"id":10,"content":"<x>"})", R"("a":5)"));
  EXPECT_EQ(added_above->vocab_size, 11u);
  EXPECT_EQ(added_above->id_to_token[10], "<x>");
  EXPECT_EQ(added_above->token_to_id.at("a"), 5u);
  ASSERT_NE(added_above->special_matcher, nullptr);
}

TEST(LoadBpeEncoder, AddedTokensSharingIds) {
  // Not special: the vocabulary token keeps its slot and its place in token_to_id.
  auto plain = load(tokenizer_json(R"({"id":1,"content":"<b>"})", R"("a":0,"b":1)"));
  EXPECT_EQ(plain->id_to_token[1], "b");
  EXPECT_EQ(plain->token_to_id.at("b"), 1u);
  // added_token_texts keeps the added content per id, so id 1 maps to "<b>" there while
  // id_to_token still holds "b".
  EXPECT_EQ(plain->added_token_texts.at(1), "<b>");

  // Special: the vocabulary token leaves token_to_id but keeps its slot.
  auto special =
      load(tokenizer_json(R"({"id":1,"content":"<b>","special":true})", R"("a":0,"b":1)"));
  EXPECT_FALSE(special->token_to_id.contains("b"));
  EXPECT_EQ(special->token_to_id.at("a"), 0u);
  EXPECT_EQ(special->id_to_token[1], "b");

  // A special id that no vocabulary entry has changes nothing.
  auto lone = load(tokenizer_json(R"({"id":3,"content":"<c>","special":true})", R"("a":0)"));
  EXPECT_EQ(lone->token_to_id.size(), 1u);
  EXPECT_EQ(lone->id_to_token[3], "<c>");

  // One content, ids 7 and 9: one pattern with the later id; both ids decode.
  auto same_content =
      load(tokenizer_json(R"({"id":7,"content":"<s>"},{"id":9,"content":"<s>"})", ""));
  // The later id wins the content lookup, and the matcher holds one pattern per distinct content.
  EXPECT_EQ(same_content->added_token_ids.at("<s>"), 9u);
  EXPECT_EQ(same_content->special_matcher->ids, std::vector<std::uint32_t>{9});
  EXPECT_EQ(same_content->added_token_texts.at(7), "<s>");
  EXPECT_EQ(same_content->added_token_texts.at(9), "<s>");

  // One id, contents A and B: the later content decodes, the first fills the empty slot.
  auto same_id = load(tokenizer_json(R"({"id":4,"content":"A"},{"id":4,"content":"B"})", ""));
  EXPECT_EQ(same_id->added_token_texts.at(4), "B");
  EXPECT_EQ(same_id->id_to_token[4], "A");
  // Two different contents give two patterns, both carrying id 4.
  EXPECT_EQ(same_id->special_matcher->ids.size(), 2u);

  // An empty content is accepted and decodes to "", but is never matched.
  auto empty_content =
      load(tokenizer_json(R"({"id":2,"content":""},{"id":3,"content":"x"})", R"("a":0)"));
  EXPECT_EQ(empty_content->added_token_texts.at(2), "");
  EXPECT_EQ(empty_content->id_to_token[2], "");
  // Searching "aax" from offset 0: an empty pattern could match at 0, so a first match at 2 with
  // id 3 shows it was left out.
  auto match = next_special_match(*empty_content->special_matcher, "aax", 0);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->start, 2u);
  EXPECT_EQ(match->id, 3u);
}

TEST(LoadBpeEncoder, MatcherPatternOrder) {
  auto model = load(tokenizer_json(
      R"({"id":1,"content":"ab"},{"id":2,"content":"abc"},{"id":3,"content":"b"},{"id":4,"content":"ba"})",
      ""));
  // This order fits longest content first with ties in input order: abc, then ab and ba, then b.
  EXPECT_EQ(model->special_matcher->ids, (std::vector<std::uint32_t>{2, 1, 4, 3}));
}

// The merges name tokens absent from the vocabulary and repeat a pair, yet loading succeeds, and
// only the vocabulary reaches token_to_id.
TEST(LoadBpeEncoder, MergesAreCheckedButNotUsed) {
  const std::string text = R"({"added_tokens":[],"model":{"type":"BPE","vocab":{"a":0},)"
                           R"("merges":[["x","y"],["x","y"],["a","a"]]}})";
  auto model = load(text);
  EXPECT_EQ(model->token_to_id.size(), 1u);
}

TEST(LoadBpeEncoder, WordMapping) {
  auto model = load(tokenizer_json("", ""),
                    R"({"word_to_codepoint":{"self":57344,"the":57345,"A":65,"also":57345}})");
  // Two words share 57345, so word_to_pua has 4 entries but pua_to_word only 3, and which word the
  // shared code point maps back to is not fixed. 65 shows that mapped code points need not be
  // private use.
  EXPECT_EQ(model->word_to_pua.size(), 4u);
  EXPECT_EQ(model->word_to_pua.at("self"), U'\uE000');
  EXPECT_EQ(model->word_to_pua.at("A"), U'A');
  EXPECT_EQ(model->pua_to_word.at(U'\uE000'), "self");
  const std::string shared = model->pua_to_word.at(U'\uE001');
  EXPECT_TRUE(shared == "the" || shared == "also") << shared;
  EXPECT_EQ(model->pua_to_word.size(), 3u);
}

// Texts must match exactly, OS error numbers included. A damaged tokenizer beside a missing
// mapping reports the parse error, so the tokenizer file is read and parsed before the mapping is
// opened. Ids equal to 4294967295 are refused, and so is a single token at 16777216 that would
// need a huge id table.
TEST(LoadBpeEncoder, Failures) {
  const std::string good = write_file("good.json", tokenizer_json("", ""));
  const std::string damaged = write_file("damaged.json", "{\"added_tokens\":[");
  const std::string mapping = write_file("mapping.json", kEmptyMapping);
  const std::string missing = testing::TempDir() + "sorn_vocab_load_missing.json";
  struct Case {
    std::string tokenizer;
    std::string mapping;
    std::string error;
  } cases[] = {
      {missing, mapping, "No such file or directory (os error 2)"},
      {missing, missing, "No such file or directory (os error 2)"},
      {good, missing, "No such file or directory (os error 2)"},
      {damaged, missing,
       "tokenizer.json parse error: EOF while parsing a list at line 1 column 17"},
      {std::string("a\0b", 3), mapping, "file name contained an unexpected NUL byte"},
      {good, std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
      {testing::TempDir(), mapping, "Is a directory (os error 21)"},
      {write_file("empty.json", ""), mapping,
       "tokenizer.json parse error: EOF while parsing a value at line 1 column 0"},
      {write_file("braces.json", "{}"), mapping,
       "tokenizer.json parse error: missing field `added_tokens` at line 1 column 2"},
      {good, write_file("bad_mapping.json", "{\"word_to_codepoint\":[]}"),
       "sorn_mapping.json parse: invalid type: sequence, expected a map at line 1 column 21"},
      {good, write_file("surrogate.json", R"({"word_to_codepoint":{"caf\u00e9":55296}})"),
       "invalid codepoint U+D800 for word caf\xC3\xA9"},
      {good, write_file("too_big.json", R"({"word_to_codepoint":{"w x":1114112}})"),
       "invalid codepoint U+110000 for word w x"},
      {good, write_file("top.json", R"({"word_to_codepoint":{"w":4294967295}})"),
       "invalid codepoint U+FFFFFFFF for word w"},
      {write_file("max_id.json", tokenizer_json("", R"("a":4294967295)")), mapping,
       "token id 4294967295 is out of range: ids must be below 4294967295"},
      {write_file("max_added.json", tokenizer_json(R"({"id":4294967295,"content":"x"})", "")),
       mapping, "token id 4294967295 is out of range: ids must be below 4294967295"},
      {write_file("sparse.json", tokenizer_json("", R"("a":16777216)")), mapping,
       "token id 16777216 needs an id table of 16777217 slots for only 1 tokens"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_error(c.tokenizer, c.mapping), c.error) << c.tokenizer << " / " << c.mapping;
  }
}

TEST(LoadBpeEncoder, SparseIdsWithinBounds) {
  // One token at 1048576 loads, while 16777216 in Failures is refused; the table still gets every
  // slot up to the highest id.
  auto model = load(tokenizer_json("", R"("a":1048576)"));
  EXPECT_EQ(model->vocab_size, 1048577u);
  EXPECT_EQ(model->id_to_token.size(), 1048577u);
}

// Loads each shipped model from SORN_TEST_DATA_DIR and checks its size and word count. It also
// checks that the end-of-text token is found after a leading character and, being special, is
// absent from token_to_id.
TEST(LoadBpeEncoder, BundledModels) {
  struct Case {
    std::string name;
    std::uint32_t vocab_size;
    std::size_t words;
  } cases[] = {
      {"gpt2", 50257, 0}, {"gpt2-pua", 50517, 256}, {"cl100k", 100277, 0}, {"o200k", 200019, 0}};
  for (const auto& c : cases) {
    const std::string dir = std::string(SORN_TEST_DATA_DIR) + "/models/" + c.name + "/";
    auto result = load_bpe_encoder(dir + "tokenizer.json", dir + "sorn_mapping.json");
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().text();
    const EncoderModel& model = *result.value();
    EXPECT_EQ(model.vocab_size, c.vocab_size) << c.name;
    EXPECT_EQ(model.id_to_token.size(), c.vocab_size) << c.name;
    EXPECT_EQ(model.word_to_pua.size(), c.words) << c.name;
    ASSERT_NE(model.special_matcher, nullptr) << c.name;
    auto match = next_special_match(*model.special_matcher, "x<|endoftext|>", 0);
    ASSERT_TRUE(match.has_value()) << c.name;
    EXPECT_EQ(model.id_to_token[match->id], "<|endoftext|>") << c.name;
    EXPECT_FALSE(model.token_to_id.contains("<|endoftext|>")) << c.name;
  }
}

}  // namespace
}  // namespace sorn
