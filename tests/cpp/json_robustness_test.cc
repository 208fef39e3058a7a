// Damaged model files and shard lines never crash the reader, and every refusal points inside
// the input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bpe/vocab.h"
#include "support/json.h"
#include "support/utf8.h"

namespace sorn {
namespace {

// Valid seed documents shaped like a tokenizer file, a nested array, a mapping file and a shard
// line, so that mutations land among the fields each parser reads.
const std::vector<std::string> kSeeds = {
    R"({"version":"1.0","added_tokens":[{"id":5,"content":"<|end|>","special":true,)"
    R"("lstrip":false}],"model":{"type":"BPE","vocab":{"a":0,"\u00e9b":1},)"
    R"("merges":[["a","b"]]},"x":[1,{"y":[true,null,-1.5e-3,"s\n"]}]})",
    R"([[[5,"x",true],[6,"y"]],["BPE",{"a":1,"bc":22},[["a","b"]]]])",
    R"({"word_to_codepoint":{"self":57344,"caf\u00e9":57346},"skip":"\ud800"})",
    R"({"id": 12, "text": "def f():\n    return \"x\"", "meta": [1, 2.5e3, -0]})",
};

// What the mutations insert: single bytes (a NUL among them) and longer fragments.
const std::string kBytes = std::string("{}[]\",:\\0-.etn \n\t\x01\xFF\xC3") + '\0';
// Escape, large-number and key fragments, so that mutations reach escape decoding, range checks
// and key matching instead of only breaking the syntax.
const std::vector<std::string> kFragments = {"\\u",          "\\ud800",
                                             "\\udc00",      "\\n",
                                             "1e400",        "18446744073709551616",
                                             "\xEF\xBB\xBF", "\"id\"",
                                             "\"model\"",    "\"word_to_codepoint\"",
                                             "\"text\""};

std::string mutate(std::string text, std::mt19937& rng) {
  // Each text gets one to three edits. Each edit picks a position from 0 up to and including the
  // size, so an insertion can also append.
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = rng() % (text.size() + 1);
    switch (rng() % 4) {
      case 0:
        // erase limits its count to the bytes that remain, so removing past the end just shortens
        // the text.
        text.erase(at, 1 + rng() % 3);
        break;
      case 1:
        if (rng() % 2 == 0) {
          text.insert(at, 1, kBytes[rng() % kBytes.size()]);
        } else {
          text.insert(at, kFragments[rng() % kFragments.size()]);
        }
        break;
      case 2:
        // Cuts the text at `at`; when `at` equals the size, the text stays whole.
        text.resize(at);
        break;
      default:
        // An overwrite needs a byte at that position, so a position at the end changes nothing.
        if (at < text.size()) text[at] = kBytes[rng() % kBytes.size()];
        break;
    }
  }
  return text;
}

// The byte offset that "line L column C" names in `text`, or -1 when no byte of the input is
// there.
long offset_of(const std::string& text, long line, long column) {
  std::size_t start = 0;
  for (long l = 1; l < line; ++l) {
    start = text.find('\n', start);
    if (start == std::string::npos) return -1;
    ++start;
  }
  const std::size_t end = start + static_cast<std::size_t>(column);
  // A column may equal the length of its line, which is an end-of-input position, but it may not
  // pass the line's newline. find returns npos when no newline follows, and npos is never less
  // than end.
  if (end > text.size() || text.find('\n', start) < end) return -1;  // past its line
  return static_cast<long>(end);
}

void expect_position_inside(const std::string& text, const std::string& error) {
  const std::size_t at_line = error.rfind(" at line ");
  const std::size_t at_column = error.rfind(" column ");
  ASSERT_NE(at_line, std::string::npos) << error;
  ASSERT_NE(at_column, std::string::npos) << error;
  ASSERT_LT(at_line, at_column) << error;
  // 9 and 8 are the lengths of " at line " and " column ", so these calls pick out the digits
  // between and after them.
  const long line = std::stol(error.substr(at_line + 9, at_column - at_line - 9));
  const std::string column_text = error.substr(at_column + 8);
  // The column must end the message, so any text after its digits fails here.
  ASSERT_EQ(column_text.find_first_not_of("0123456789"), std::string::npos) << error;
  const long offset = offset_of(text, line, std::stol(column_text));
  EXPECT_GE(offset, 0) << error;
  EXPECT_LE(offset, static_cast<long>(text.size())) << error;
}

TEST(JsonRobustness, DamagedInputsGiveWellFormedErrors) {
  std::mt19937 rng(20240613);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = mutate(kSeeds[rng() % kSeeds.size()], rng);
    std::string error;
    TokenizerJson tokenizer;
    // Each damaged text goes to both file readers. Only a refusal is checked: its position must
    // fall inside the text.
    if (!parse_tokenizer_json(text, tokenizer, error)) expect_position_inside(text, error);
    SornMappingJson mapping;
    if (!parse_sorn_mapping_json(text, mapping, error)) expect_position_inside(text, error);
    // Only single lines of valid UTF-8 are offered to the shard-line reader.
    if (text.find('\n') == std::string::npos && is_valid_utf8(text)) {  // a shard line
      ShardLineText line;
      if (!read_shard_line(text, line, error)) expect_position_inside(text, error);
    }
  }
}

}  // namespace
}  // namespace sorn
