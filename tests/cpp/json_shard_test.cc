#include <gtest/gtest.h>

#include <string>

#include "support/json.h"

namespace sorn {
namespace {

struct ErrorCase {
  std::string line;
  std::string error;
};

// Returns "(accepted)" for a line that parses; for a refused line it also checks that has_text was
// left false.
std::string shard_error(const std::string& line) {
  ShardLineText out;
  std::string error;
  if (read_shard_line(line, out, error)) return "(accepted)";
  EXPECT_FALSE(out.has_text);
  return error;
}

void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(shard_error(c.line), c.error) << "line: " << c.line;
}

// The column is the number of bytes read, so an empty line gives column 0 and "[1," gives 3. The
// noun names the open object, list or string, or says "a value" where one was expected next.
TEST(ShardLine, EndOfInputMessages) {
  expect_errors({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" ", "EOF while parsing an object at line 1 column 5"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1, ", "EOF while parsing a value at line 1 column 8"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
      {"tr", "EOF while parsing a value at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1E-", "EOF while parsing a value at line 1 column 3"},
  });
}

// The column is the 1-based position of the first byte that cannot continue. In "[1,}" the brace
// is byte 4. A trailing comma is reported at the closing bracket that follows it.
TEST(ShardLine, SyntaxMessages) {
  expect_errors({
      {"\xEF\xBB\xBF{\"text\": \"a\"}", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"'a'", "expected value at line 1 column 1"},
      {"\f{}", "expected value at line 1 column 1"},
      {"[\"\xC3\xA9\",x]", "expected value at line 1 column 7"},  // columns count bytes
      {"[1,}", "expected value at line 1 column 4"},
      {"trux", "expected ident at line 1 column 4"},
      {"[nulL]", "expected ident at line 1 column 5"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,,", "key must be a string at line 1 column 8"},
      {"{\"a\":1,]", "key must be a string at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1, 2,]", "trailing comma at line 1 column 7"},
      {"{\"a\":1, }", "trailing comma at line 1 column 9"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{\"text\": \"a b\"}}", "trailing characters at line 1 column 16"},
      {std::string("{}\0", 3), "trailing characters at line 1 column 3"},
  });
}

TEST(ShardLine, StringMessages) {
  // The message has no position of its own; each case appends one.
  const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
  expect_errors({
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},  // under 4 bytes left
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\udfff\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\udbff\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\", "EOF while parsing a string at line 1 column 8"},
      {"\"a\tb\"", control + " at line 1 column 3"},
      {"{\"te\x01xt\": 1}", control + " at line 1 column 5"},
  });
}

// A malformed number is reported at its first bad byte. A value out of range that is read to its
// end is reported at its last byte, as "1e400" is at column 5. A very long exponent is caught
// earlier: "1e99999999999999" is reported at column 12.
TEST(ShardLine, NumberMessages) {
  expect_errors({
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.}", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e}", "invalid number at line 1 column 3"},
      {"[1e+x]", "invalid number at line 1 column 5"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1.7976931348623158e308", "number out of range at line 1 column 22"},
      {"1e99999999999999", "number out of range at line 1 column 12"},
      {"{\"x\": 123e2147483648}", "number out of range at line 1 column 20"},
  });
  // These lines are accepted: values at the top of the double range, underflows toward zero,
  // integers beyond 64 bits, and long mantissas whose exponent brings them back into range.
  for (const char* fine :
       {"0", "-0", "1e308", "1.7976931348623157e308", "0e99999999999999", "1e-99999999999999",
        "1e-400", "-1e-400", "18446744073709551616", "-9223372036854775809", "123.456e-7",
        "0.0000000000000000000000000000000000001e330", "12345678901234567890123456789e279"}) {
    EXPECT_EQ(shard_error(fine), "(accepted)") << fine;
  }
}

std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The limit allows 127 open brackets and refuses the 128th, whether it opens an object or a list,
// at that bracket's column. In the first case the prefix is 22 bytes long and its brace is one
// open bracket. Its 127 brackets then bring the count to 128, and the last one sits at column 149.
TEST(ShardLine, RecursionLimitCountsEveryOpenBracket) {
  const std::string text_prefix = "{\"text\": \"x\", \"deep\": ";
  expect_errors({
      {text_prefix + std::string(127, '['), "recursion limit exceeded at line 1 column 149"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
      {std::string(64, '[') + repeat("{\"a\":", 64),
       "recursion limit exceeded at line 1 column 380"},
      {std::string(127, '['), "EOF while parsing a list at line 1 column 127"},
  });
  // 126 lists plus the object make 127 open brackets, the most the limit allows.
  std::string deepest = std::string(126, '[') + "{\"a\":1}" + std::string(126, ']');
  EXPECT_EQ(shard_error(deepest), "(accepted)");
}

// The last top-level "text" member decides the result. A later value that is not a string clears
// has_text, and keys are compared after their escapes are decoded. Nested members and keys in
// other letter cases do not count.
TEST(ShardLine, TextOfTopLevelObject) {
  struct Case {
    std::string line;
    bool has_text;
    std::string text;
  } cases[] = {
      {"{\"text\": \"a b\"}", true, "a b"},
      {"{\"text\": \"a b\"}   \r", true, "a b"},
      {" \t{\"id\": 3, \"text\": \"x\", \"meta\": [1, {\"text\": \"y\"}]} ", true, "x"},
      {"{\"text\": \"a\", \"text\": \"b\"}", true, "b"},
      {"{\"text\": \"a\", \"text\": 1}", false, ""},
      {"{\"text\": 1, \"text\": \"b\"}", true, "b"},
      {"{\"text\": \"a\\nb\"}", true, "a\nb"},
      {"{\"te\\u0078t\": \"escaped key\"}", true, "escaped key"},
      {"{\"text\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\"}", true, "\"\\/\b\f\n\r\t"},
      {"{\"text\": \"\\u00e9\\u20AC\\ud83d\\ude00\"}", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"{\"text\": \"caf\xC3\xA9\"}", true, "caf\xC3\xA9"},
      {"{\"text\": \"\"}", true, ""},
      {"{\"Text\": \"x\"}", false, ""},
      {"[1,2]", false, ""},
      {"\"text\"", false, ""},
      {"42", false, ""},
      {"null", false, ""},
      {"{}", false, ""},
      {"{\"title\": \"x\"}", false, ""},
      {"{\"text\": 42}", false, ""},
      {"{\"text\": null}", false, ""},
      {"{\"text\": [\"x\"]}", false, ""},
      {"{\"meta\": {\"text\": \"x\"}}", false, ""},
  };
  for (const auto& c : cases) {
    ShardLineText out;
    // Preset so that a stale value would show if a line with text failed to replace it.
    out.text = "left over";
    std::string error;
    ASSERT_TRUE(read_shard_line(c.line, out, error)) << c.line << ": " << error;
    EXPECT_EQ(out.has_text, c.has_text) << c.line;
    if (c.has_text) {
      EXPECT_EQ(out.text, c.text) << c.line;
    }
  }
}

// One ShardLineText is reused for every line; has_text must follow each line, including a refused
// one.
TEST(ShardLine, ReusedOutputAcrossLines) {
  ShardLineText out;
  std::string error;
  ASSERT_TRUE(read_shard_line("{\"text\": \"first\\nline\"}", out, error));
  EXPECT_EQ(out.text, "first\nline");
  ASSERT_TRUE(read_shard_line("{\"other\": \"x\\ty\"}", out, error));
  EXPECT_FALSE(out.has_text);
  ASSERT_TRUE(read_shard_line("{\"text\": \"plain\"}", out, error));
  EXPECT_EQ(out.text, "plain");
  EXPECT_FALSE(read_shard_line("{\"text\": \"x\"", out, error));
  EXPECT_FALSE(out.has_text);
}

// Long strings are scanned a word at a time: a stop byte must be found at every offset.
TEST(ShardLine, StopBytesAtEveryOffsetOfLongStrings) {
  const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
  // k moves the stop byte through the first 40 offsets of the string's content.
  for (std::size_t k = 0; k < 40; ++k) {
    const std::string before(k, 'a');
    const std::string after = "\xC3\xA9\xE2\x82\xAC bcdefghijklmnop";
    // Tab, 0x1F, NUL and carriage return are all control bytes below 0x20, so each must be
    // refused.
    for (char stop : {'\t', '\x1F', '\0', '\r'}) {
      const std::string line = "{\"text\": \"" + before + stop + after + "\"}";
      // The content starts at column 11, after the 10 bytes of `{"text": "`, so the stop byte that
      // follows k letters is at column k + 11.
      EXPECT_EQ(shard_error(line), control + " at line 1 column " + std::to_string(k + 11));
    }
    ShardLineText out;
    std::string error;
    // An escaped quote at the same offset must be decoded, not taken as the end of the string.
    ASSERT_TRUE(read_shard_line("{\"text\": \"" + before + "\\\"" + after + "\"}", out, error));
    EXPECT_EQ(out.text, before + "\"" + after);
    ASSERT_TRUE(read_shard_line("{\"text\": \"" + before + "\"}", out, error));
    EXPECT_EQ(out.text, before);
    // With no closing quote the column is the length of the whole line: the opening quote, the k
    // letters, and the tail.
    EXPECT_EQ(shard_error("\"" + before + after), "EOF while parsing a string at line 1 column " +
                                                      std::to_string(1 + k + after.size()));
  }
}

}  // namespace
}  // namespace sorn
