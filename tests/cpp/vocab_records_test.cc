/*
 * Tests the two JSON record parsers directly on strings. parse_tokenizer_json fills a
 * TokenizerJson and parse_sorn_mapping_json fills a SornMappingJson; each returns false and sets
 * an error text on failure. Messages name the problem, a line counted from 1, and a column equal
 * to the bytes read so far on that line, so empty input reports column 0. The helpers turn success
 * into "(loaded)" so every case compares one string. The cases cover syntax, string decoding,
 * skipped unknown members, deep nesting, value types, required and repeated fields, the positional
 * array form of each record, and how floats are printed in messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bpe/vocab.h"

namespace sorn {
namespace {

// An input and the exact message it must give, or "(loaded)" when it must parse.
struct Case {
  std::string input;
  std::string error;
};

// A fresh record per call keeps cases apart; whatever was parsed is dropped.
std::string tokenizer_error(const std::string& input) {
  TokenizerJson out;
  std::string error;
  return parse_tokenizer_json(input, out, error) ? "(loaded)" : error;
}

// Same as tokenizer_error, for the word mapping record.
std::string mapping_error(const std::string& input) {
  SornMappingJson out;
  std::string error;
  return parse_sorn_mapping_json(input, out, error) ? "(loaded)" : error;
}

// Each mismatch is reported together with the input that caused it.
void expect_tokenizer(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(tokenizer_error(c.input), c.error) << c.input;
}

void expect_mapping(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(mapping_error(c.input), c.error) << c.input;
}

// A complete model member with empty vocab and merges, 45 bytes long, spliced after the 19 bytes
// of {"added_tokens":[], to reach the end of a valid object.
const std::string kModel = R"("model":{"type":"BPE","vocab":{},"merges":[]})";
// Message stem for a raw byte below 0x20 inside a string; each case appends the position.
const std::string kControl = "control character (\\u0000-\\u001F) found while parsing a string";

// Errors name what the parser was reading when the input ended or went wrong.
TEST(ModelFiles, SyntaxMessages) {
  // A leading byte-order mark is not skipped and fails at column 1. After a whole document it
  // counts as trailing characters at column 66, one past 19 + 45 bytes and the closing brace. A
  // wrong byte inside a literal, as in trUe, gives expected ident at that byte, column 38.
  expect_tokenizer({
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n\t\r", "EOF while parsing a value at line 2 column 2"},
      {"{\"added_to", "EOF while parsing a string at line 1 column 10"},
      {"\xEF\xBB\xBF{\"added_tokens\":[]," + kModel + "}", "expected value at line 1 column 1"},
      {"{1:[]}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"added_tokens\":[],\xEF\xBB\xBF\"model\":{}}",
       "key must be a string at line 1 column 20"},
      {"{\"added_tokens\":\xC3\xA9}", "expected value at line 1 column 17"},
      {"{\"added_tokens\":]}", "expected value at line 1 column 17"},
      {"{\"added_tokens\":[],\"model\":}", "expected value at line 1 column 28"},
      {"{\"added_tokens\":[],}", "trailing comma at line 1 column 20"},
      {"{\"added_tokens\":[]," + kModel + "}\n\n  ,", "trailing characters at line 3 column 3"},
      {"{\"added_tokens\":[]," + kModel + "}\xEF\xBB\xBF",
       "trailing characters at line 1 column 66"},
      {"{\"added_tokens\":[]\xFF", "expected `,` or `}` at line 1 column 19"},
      {"{\"added_tokens\" []}", "expected `:` at line 1 column 17"},
      {"{\"added_tokens\":[{\"id\":1 \"content\":\"a\"}]}",
       "expected `,` or `}` at line 1 column 26"},
      {"{\"added_tokens\":[[1,\"a\"] [2,\"b\"]]}", "expected `,` or `]` at line 1 column 26"},
      {"{\"added_tokens\":[,]}", "expected value at line 1 column 18"},
      {"{\"added_tokens\":[[1,\"a\"],]}", "trailing comma at line 1 column 26"},
      {"{\"added_tokens\":[", "EOF while parsing a list at line 1 column 17"},
      {"{\"added_tokens\":[[1,\"a\"],", "EOF while parsing a value at line 1 column 25"},
      {"{\"added_tokens\":[{\"id\":1,\"special\":tru",
       "EOF while parsing a value at line 1 column 38"},
      {"{\"added_tokens\":[{\"id\":1,\"special\":trUe", "expected ident at line 1 column 38"},
  });
  // After a member value the parser still expects the object, so running out there reads "parsing
  // an object"; after a colon or comma it expects a value. Number syntax errors point at the first
  // byte that cannot continue the number. An out-of-range number is reported after all of it is
  // read: 1e400 gives 26 bytes of prefix plus 5, column 31.
  expect_mapping({
      {"{\"word_to_codepoint\":{\"a\":1,", "EOF while parsing a value at line 1 column 28"},
      {"{\"word_to_codepoint\":{\"a\":1", "EOF while parsing an object at line 1 column 27"},
      {"{\"word_to_codepoint\":{\"a\"", "EOF while parsing an object at line 1 column 25"},
      {"{\"word_to_codepoint\":{\"a\":", "EOF while parsing a value at line 1 column 26"},
      {"{\"word_to_codepoint\":{\"\\u1\"}", "EOF while parsing a string at line 1 column 28"},
      {"{\"word_to_codepoint\":tx}", "expected ident at line 1 column 23"},
      {"{\"word_to_codepoint\":{\"a\":1 \n x}}", "expected `,` or `}` at line 2 column 2"},
      {"{\"word_to_codepoint\":{\"a\":1,}}", "trailing comma at line 1 column 29"},
      {"{\"word_to_codepoint\":{\"a\":1,,}}", "key must be a string at line 1 column 29"},
      {"{\"word_to_codepoint\":{\"\\q\":1}}", "invalid escape at line 1 column 25"},
      {"{\"word_to_codepoint\":{\"\\u12G4\":1}}", "invalid escape at line 1 column 28"},
      {"{\"word_to_codepoint\":{\"a\":01}}", "invalid number at line 1 column 28"},
      {"{\"word_to_codepoint\":{\"a\":-}}", "invalid number at line 1 column 28"},
      {"{\"word_to_codepoint\":{\"a\":1.}}", "invalid number at line 1 column 29"},
      {"{\"word_to_codepoint\":{\"a\":1e400}}", "number out of range at line 1 column 31"},
      {"{\"word_to_codepoint\":{\"a\":1e99999999999999}}",
       "number out of range at line 1 column 38"},
      {"{\"word_to_codepoint\":{\"a\":-", "EOF while parsing a value at line 1 column 27"},
      {"{\"word_to_codepoint\":{\"a\":1e+", "EOF while parsing a value at line 1 column 29"},
  });
}

TEST(ModelFiles, StringMessagesInReadStrings) {
  expect_mapping({
      {"{\"word_to_codepoint\":{\"a\nb\":1}}", kControl + " at line 2 column 0"},
      {"{\"word_to_codepoint\":{\"caf\xE9\":57344}}",
       "invalid unicode code point at line 1 column 28"},
      {"{\"word_to_codepoint\":{\"\x80\":1}}", "invalid unicode code point at line 1 column 25"},
      {"{\"word_to_codepoint\":{\"\xC0\xAF\":1}}",
       "invalid unicode code point at line 1 column 26"},
      {"{\"word_to_codepoint\":{\"\xED\xA0\x80\":1}}",
       "invalid unicode code point at line 1 column 27"},
      {"{\"word_to_codepoint\":{\"\xF4\x90\x80\x80\":1}}",
       "invalid unicode code point at line 1 column 28"},
      {"{\"word_to_codepoint\":{\"\xE2\x82\":1}}",
       "invalid unicode code point at line 1 column 26"},
      {"{\"word_to_codepoint\":{\"\xE9\\u0041\":1}}",  // raw byte before an escape
       "invalid unicode code point at line 1 column 31"},
      {"{\"word_to_codepoint\":{\"\xE9\\q\":1}}", "invalid escape at line 1 column 26"},
      {"{\"word_to_codepoint\":{\"\xE9\t\":1}}", kControl + " at line 1 column 25"},
      {"{\"word_to_codepoint\":{\"\xE9", "EOF while parsing a string at line 1 column 24"},
      {"{\"word_to_codepoint\":{\"\\udfff\":57344}}",
       "lone leading surrogate in hex escape at line 1 column 29"},
      {"{\"word_to_codepoint\":{\"\\ud800\\u0041\":1}}",
       "lone leading surrogate in hex escape at line 1 column 35"},
      {"{\"word_to_codepoint\":{\"\\ud800x\":1}}",
       "unexpected end of hex escape at line 1 column 30"},
      {"{\"wor\xFF\":1}", "invalid unicode code point at line 1 column 7"},  // unknown member name
  });
}

// Unknown members are skipped with a lighter test: surrogate escapes, out-of-range numbers and
// invalid UTF-8 all pass. Structure, escapes, control bytes and number syntax are still enforced.
// A skipped number cut off by the end reports invalid number at its last byte, where a read number
// reports EOF while parsing a value.
TEST(ModelFiles, SkippedValuesAreLenient) {
  expect_mapping({
      {"{\"x\":\"\\ud800\",\"y\":1e400,\"z\":\"\xFF\",\"word_to_codepoint\":{}}", "(loaded)"},
      {"{\"x\":[1,{\"a\":[null,true,false,-0.5e-3,\"\\u00e9\"]}],\"word_to_codepoint\":{}}",
       "(loaded)"},
      {"{\"x\":[1,],\"word_to_codepoint\":{}}", "expected value at line 1 column 9"},
      {"{\"x\":{\"a\":1,},\"word_to_codepoint\":{}}", "key must be a string at line 1 column 13"},
      {"{\"x\":{\"a\":1,", "EOF while parsing an object at line 1 column 12"},
      {"{\"x\":[1,", "EOF while parsing a value at line 1 column 8"},
      {"{\"x\":[1", "EOF while parsing a list at line 1 column 7"},
      {"{\"x\":{\"a\" 1", "expected `:` at line 1 column 11"},
      {"{\"x\":{1", "key must be a string at line 1 column 7"},
      {"{\"x\":{]", "key must be a string at line 1 column 7"},
      {"{\"x\":[1 2]", "expected `,` or `]` at line 1 column 9"},
      {"{\"x\":{\"a\":1 2}", "expected `,` or `}` at line 1 column 13"},
      {"{\"x\":\"a\tb\",\"word_to_codepoint\":{}}", kControl + " at line 1 column 7"},
      {"{\"x\":\"a\nb\"}", kControl + " at line 1 column 7"},  // the line feed stays unread
      {"{\"x\":\"\\q\"}", "invalid escape at line 1 column 8"},
      {"{\"x\":\"\\u12G4\"}", "invalid escape at line 1 column 11"},
      {"{\"x\":\"\\u12\"}", "invalid escape at line 1 column 11"},  // 4 bytes left
      {"{\"x\":\"\\u12", "EOF while parsing a string at line 1 column 10"},
      {"{\"x\":\"abc", "EOF while parsing a string at line 1 column 9"},
      {"{\"x\":1.", "invalid number at line 1 column 7"},
      {"{\"x\":-", "invalid number at line 1 column 6"},
      {"{\"x\":1e", "invalid number at line 1 column 7"},
      {"{\"x\":1e+", "invalid number at line 1 column 8"},
      {"{\"x\":1.}", "invalid number at line 1 column 8"},
      {"{\"x\":01}", "invalid number at line 1 column 7"},
      {"{\"x\":-x}", "invalid number at line 1 column 7"},
      {"{\"x\":nul}", "expected ident at line 1 column 9"},
      {"{\"x\":+1}", "expected value at line 1 column 6"},
      {"{\"x\":", "EOF while parsing a value at line 1 column 5"},
  });
}

TEST(ModelFiles, DeepNestingInSkippedMembers) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Loading succeeds with a skipped member nested 100000 arrays deep.
  EXPECT_EQ(mapping_error("{\"x\":" + deep + ",\"word_to_codepoint\":{}}"), "(loaded)");
  const std::string open_only(1000000, '[');
  // An unclosed run of one million brackets reports EOF at column 1000005: the 5 bytes of {"x":
  // plus the brackets.
  EXPECT_EQ(mapping_error("{\"x\":" + open_only),
            "EOF while parsing a list at line 1 column 1000005");
  std::string objects;
  for (int i = 0; i < 50000; ++i) objects += "{\"a\":";
  // Objects nested 50000 deep inside a skipped member also load.
  EXPECT_EQ(mapping_error("{\"x\":" + objects + "1" + std::string(50000, '}') +
                          ",\"word_to_codepoint\":{}}"),
            "(loaded)");
}

// Type errors print the value found and what was expected. The column falls after a scalar, but
// before the opening bracket of a map or sequence, which is looked at without being read.
TEST(ModelFiles, RecordTypeMessages) {
  // Negative numbers that fit 64 signed bits, and non-negative ones that fit 64 unsigned bits,
  // stay integers and give invalid value. Beyond those ranges, or with a fraction, an exponent or
  // as -0, a number is a float and gives invalid type. The top-level "-5 " fails at column 2,
  // leaving the space unread.
  expect_tokenizer({
      {"-5 ", "invalid type: integer `-5`, expected struct TokenizerJson at line 1 column 2"},
      {"null", "invalid type: null, expected struct TokenizerJson at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct TokenizerJson at line 1 column 3"},
      {"{\"added_tokens\":12x",
       "invalid type: integer `12`, expected a sequence at line 1 column 18"},
      {"{\"added_tokens\":{}}", "invalid type: map, expected a sequence at line 1 column 16"},
      {"{\"added_tokens\":[5]}",
       "invalid type: integer `5`, expected struct AddedTokenJson at line 1 column 18"},
      {"{\"added_tokens\":[{\"id\":\"1\"}]}",
       "invalid type: string \"1\", expected u32 at line 1 column 26"},
      {"{\"added_tokens\":[{\"id\":-1}]}",
       "invalid value: integer `-1`, expected u32 at line 1 column 25"},
      {"{\"added_tokens\":[{\"id\":4294967296}]}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 33"},
      {"{\"added_tokens\":[{\"id\":-9223372036854775808}]}",
       "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 43"},
      {"{\"added_tokens\":[{\"id\":18446744073709551615}]}",
       "invalid value: integer `18446744073709551615`, expected u32 at line 1 column 43"},
      {"{\"added_tokens\":[{\"id\":18446744073709551616}]}",
       "invalid type: floating point `18446744073709552000`, expected u32 at line 1 column 43"},
      {"{\"added_tokens\":[{\"id\":-9223372036854775809}]}",
       "invalid type: floating point `-9223372036854776000`, expected u32 at line 1 column 43"},
      {"{\"added_tokens\":[{\"id\":1.5}]}",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 26"},
      {"{\"added_tokens\":[{\"id\":1.0}]}",
       "invalid type: floating point `1`, expected u32 at line 1 column 26"},
      {"{\"added_tokens\":[{\"id\":-0}]}",
       "invalid type: floating point `-0`, expected u32 at line 1 column 25"},
      {"{\"added_tokens\":[{\"id\":true}]}",
       "invalid type: boolean `true`, expected u32 at line 1 column 27"},
      {"{\"added_tokens\":[{\"id\":[1]}]}",
       "invalid type: sequence, expected u32 at line 1 column 23"},
      {"{\"added_tokens\":[{\"id\":1,\"content\":2}]}",
       "invalid type: integer `2`, expected a string at line 1 column 36"},
      {"{\"added_tokens\":[{\"id\":1,\"content\":\"a\",\"special\":1}]}",
       "invalid type: integer `1`, expected a boolean at line 1 column 50"},
      {"{\"added_tokens\":[{\"id\":1,\"content\":\"a\",\"normalized\":null}]}",
       "invalid type: null, expected a boolean at line 1 column 56"},
      {"{\"added_tokens\":[{\"id\":1,\"content\":\"a\",\"lstrip\":\"no\"}]}",
       "invalid type: string \"no\", expected a boolean at line 1 column 52"},
      {"{\"added_tokens\":[{\"id\":1,\"content\":\"a\",\"rstrip\":{}}]}",
       "invalid type: map, expected a boolean at line 1 column 48"},
      {"{\"added_tokens\":[{\"id\":1,\"content\":\"a\",\"single_word\":0.5}]}",
       "invalid type: floating point `0.5`, expected a boolean at line 1 column 56"},
      {"{\"added_tokens\":[],\"model\":7}",
       "invalid type: integer `7`, expected struct ModelJson at line 1 column 28"},
      {"{\"added_tokens\":[],\"model\":{\"type\":false}}",
       "invalid type: boolean `false`, expected a string at line 1 column 40"},
      {"{\"added_tokens\":[],\"model\":{\"type\":\"BPE\",\"vocab\":[]}}",
       "invalid type: sequence, expected a map at line 1 column 49"},
      {"{\"added_tokens\":[],\"model\":{\"type\":\"BPE\",\"vocab\":{\"a\":1.5e3}}}",
       "invalid type: floating point `1500`, expected u32 at line 1 column 59"},
      {"{\"added_tokens\":[],\"model\":{\"type\":\"BPE\",\"vocab\":{},\"merges\":{}}}",
       "invalid type: map, expected a sequence at line 1 column 61"},
  });
  expect_mapping({
      {"{\"word_to_codepoint\":\n  {\"a\":[1]}}",
       "invalid type: sequence, expected u32 at line 2 column 7"},
      {"{\"word_to_codepoint\":{\"a\":4294967296}}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 36"},
      {"{\"word_to_codepoint\":\"\\u0001\\t\\u007f/'\"}",
       "invalid type: string \"\\u{1}\\t\\u{7f}/'\", expected a map at line 1 column 39"},
      {"{\"word_to_codepoint\":\"\\u0000\\r\\n\\\"\\\\\\u001b\\u0085\xC3\xA9\xC4\xA0\"}",
       "invalid type: string \"\\0\\r\\n\\\"\\\\\\u{1b}\\u{85}\xC3\xA9\xC4\xA0\", expected a map "
       "at "
       "line 1 column 53"},
      {"{\"word_to_codepoint\":\"caf\xE9\"}", "invalid unicode code point at line 1 column 27"},
      {"{\"word_to_codepoint\":\"\\ud800\"}", "unexpected end of hex escape at line 1 column 29"},
      {"{\"word_to_codepoint\":1e400}", "number out of range at line 1 column 26"},
      {"{\"word_to_codepoint\":nulL}", "expected ident at line 1 column 25"},
      {"[[]]", "invalid type: sequence, expected a map at line 1 column 1"},
  });
}

// Merges must be pairs of strings, and duplicates pass. head is 61 bytes, so the first merge opens
// at column 62. A map there is refused at 62, before its brace is read, and a length error comes
// after the closing bracket, as at 64 for [[]]. After two strings only a closing bracket is taken:
// a comma then a bracket is a trailing comma, and any other byte is trailing characters, both at
// column 72.
TEST(ModelFiles, MergeShapes) {
  const std::string head =
      "{\"added_tokens\":[],\"model\":{\"type\":\"BPE\",\"vocab\":{},\"merges\":";
  expect_tokenizer({
      {head + "[[\"a\",\"b\"],[\"a\",\"b\"]]}}", "(loaded)"},
      {head + "[[\"a\" , \"b\" ] ]}}", "(loaded)"},
      {head + "[\"a\\\"b\\\\c\"]}}",
       "invalid type: string \"a\\\"b\\\\c\", expected a tuple of size 2 at line 1 column 71"},
      {head + "[\"a b\"]}}",
       "invalid type: string \"a b\", expected a tuple of size 2 at line 1 column 67"},
      {head + "[{\"0\":\"a\",\"1\":\"b\"}]}}",
       "invalid type: map, expected a tuple of size 2 at line 1 column 62"},
      {head + "[[\"a\"]]}}", "invalid length 1, expected a tuple of size 2 at line 1 column 67"},
      {head + "[[]]}}", "invalid length 0, expected a tuple of size 2 at line 1 column 64"},
      {head + "[[\"a\",\"b\",\"c\"]]}}", "trailing characters at line 1 column 72"},
      {head + "[[\"a\",\"b\",]]}}", "trailing comma at line 1 column 72"},
      {head + "[[\"a\",\"b\" x]]}}", "trailing characters at line 1 column 72"},
      {head + "[[\"a\",\"b\",", "trailing characters at line 1 column 71"},
      {head + "[[\"a\",\"b\"", "EOF while parsing a list at line 1 column 70"},
      {head + "[[\"a\" \"b\"]]}}", "expected `,` or `]` at line 1 column 68"},
      {head + "[[\"a\",]]}}", "trailing comma at line 1 column 68"},
      {head + "[[\"a\",1]]}}", "invalid type: integer `1`, expected a string at line 1 column 68"},
      {head + "[[\"a\",\"b\"],]}}", "trailing comma at line 1 column 73"},
  });
}

// A missing required field is reported at the closing brace of its object. Names are
// case-sensitive, so Model does not stand in for model. A repeated field is refused once its name
// is read, before any value.
TEST(ModelFiles, FieldPresenceMessages) {
  expect_tokenizer({
      {"{}", "missing field `added_tokens` at line 1 column 2"},
      {"{\"added_tokens\":[]}", "missing field `model` at line 1 column 19"},
      {"{\"Model\":{},\"added_tokens\":[] \n }", "missing field `model` at line 2 column 2"},
      {"{\"added_tokens\":[],\"model\":{}}", "missing field `type` at line 1 column 29"},
      {"{\"added_tokens\":[],\"model\":{\"type\":\"x\",\"merges\":[]}}",
       "missing field `vocab` at line 1 column 51"},
      {"{\"added_tokens\":[{\"content\":\"a\"}]}", "missing field `id` at line 1 column 32"},
      {"{\"added_tokens\":[{\"id\":1}]}", "missing field `content` at line 1 column 25"},
      {"{\"added_tokens\":[],\"added_tokens\":[]}",
       "duplicate field `added_tokens` at line 1 column 33"},
      {"{\"added_tokens\":[],\"added_tokens\" \n}",
       "duplicate field `added_tokens` at line 2 column 1"},
      {"{\"added_tokens\":[],\"added_tokens\" :[]}",
       "duplicate field `added_tokens` at line 1 column 34"},
      {"{\"added_tokens\":[{\"id\":1,\"id\":\"bad\"}]}",
       "duplicate field `id` at line 1 column 29"},
      {"{\"added_tokens\":[],\"model\":{\"type\":\"a\",\"type\":1}}",
       "duplicate field `type` at line 1 column 45"},
  });
  // Within word_to_codepoint a repeated word is no error; ValuesOfBothForms shows the later value
  // kept.
  expect_mapping({
      {"{\"zz\":1 \n }\n", "missing field `word_to_codepoint` at line 2 column 2"},
      {"{\"word_to_codepoint\":{},\"word_to_codepoint\":{}}",
       "duplicate field `word_to_codepoint` at line 1 column 43"},
      {"{\"word_to_codepoint\":{\"a\":1,\"a\":2}}", "(loaded)"},
  });
}

// Each record may also be an array of its fields: TokenizerJson takes added_tokens then model,
// ModelJson type, vocab and merges, AddedTokenJson id and content then up to five more. Whitespace
// between elements is allowed. Too few elements give invalid length with the expected count, and
// anything after the last field is trailing characters, even if well formed.
TEST(ModelFiles, ArrayForms) {
  expect_tokenizer({
      {"[[],[\"BPE\",{},[]]]", "(loaded)"},
      {" [ [ ] , [ \"BPE\" , { } , [ ] ] ] ", "(loaded)"},
      {"[]", "invalid length 0, expected struct TokenizerJson with 2 elements at line 1 column 2"},
      {"[[]]",
       "invalid length 1, expected struct TokenizerJson with 2 elements at line 1 column 4"},
      {"[[],[\"BPE\",{}]]",
       "invalid length 2, expected struct ModelJson with 3 elements at line 1 column 14"},
      {"[[[5]],[\"BPE\",{},[]]]",
       "invalid length 1, expected struct AddedTokenJson with 7 elements at line 1 column 5"},
      {"[[[5,\"x\",true,false,true,false,true,false]],[\"BPE\",{},[]]]",
       "trailing characters at line 1 column 37"},
      {"[[],[\"BPE\",{},[]],", "trailing characters at line 1 column 18"},
      {"[[],[\"BPE\",{},[]],[]]", "trailing characters at line 1 column 19"},
      {"[[],[\"BPE\",{},[]],]", "trailing comma at line 1 column 19"},
      {"[[],[\"BPE\",{},[]] x", "trailing characters at line 1 column 19"},
      {"[[],[\"BPE\",{},[]]", "EOF while parsing a list at line 1 column 17"},
      {"[[[5,\"x\",]],[\"BPE\",{},[]]]", "trailing comma at line 1 column 10"},
      {"[[],", "EOF while parsing a value at line 1 column 4"},
      {"[[]", "EOF while parsing a list at line 1 column 3"},
      {"[[] []]", "expected `,` or `]` at line 1 column 5"},
      {"[[],[\"BPE\",{},[]]]]", "trailing characters at line 1 column 19"},
  });
  // SornMappingJson has a single field, so its array form holds just the word map.
  expect_mapping({
      {"[{\"a\":57344}]", "(loaded)"},
      {"[]", "invalid length 0, expected struct SornMappingJson with 1 element at line 1 column 2"},
      {"[{},{}]", "trailing characters at line 1 column 5"},
  });
}

TEST(ModelFiles, ValuesOfBothForms) {
  const std::string object_form =
      R"({"version":"1.0","added_tokens":[{"id":5,"content":"<|end|>","special":true,)"
      R"("single_word":false,"lstrip":false,"rstrip":false,"normalized":false,"extra":[1]},)"
      R"({"content":"\u00e9","id":7}],"model":{"dropout":null,"type":"BPE",)"
      R"("vocab":{"a":0,"b":1,"ab":2,"a":3},"merges":[["a","b"],["a","b"]]},"Model":{}})";
  const std::string array_form = R"([[[5,"<|end|>",true,false,false,false,false],[7,"\u00e9"]],)"
                                 R"(["BPE",{"a":0,"b":1,"ab":2,"a":3},[["a","b"],["a","b"]]]])";
  for (const auto& text : {object_form, array_form}) {
    TokenizerJson t;
    std::string error;
    ASSERT_TRUE(parse_tokenizer_json(text, t, error)) << error;
    ASSERT_EQ(t.added_tokens.size(), 2u);
    EXPECT_EQ(t.added_tokens[0].id, 5u);
    EXPECT_EQ(t.added_tokens[0].content, "<|end|>");
    EXPECT_TRUE(t.added_tokens[0].special);
    EXPECT_EQ(t.added_tokens[1].id, 7u);
    EXPECT_EQ(t.added_tokens[1].content, "\xC3\xA9");
    EXPECT_FALSE(t.added_tokens[1].special);
    EXPECT_FALSE(t.added_tokens[1].normalized);
    EXPECT_EQ(t.model.type, "BPE");
    EXPECT_EQ(t.model.vocab.size(), 3u);
    EXPECT_EQ(t.model.vocab.at("a"), 3u);  // the later value of a repeated key
    EXPECT_EQ(t.model.vocab.at("ab"), 2u);
    ASSERT_EQ(t.model.merges.size(), 2u);
    EXPECT_EQ(t.model.merges[1], std::make_pair(std::string("a"), std::string("b")));
  }
  SornMappingJson m;
  std::string error;
  // A repeated word keeps its later code point, and the parser itself accepts 0 and 1114111.
  ASSERT_TRUE(parse_sorn_mapping_json(R"({"word_to_codepoint":{"def":57344,"def":57345,)"
                                      R"("return":1114111,"x":0}})",
                                      m, error))
      << error;
  EXPECT_EQ(m.word_to_codepoint.size(), 3u);
  EXPECT_EQ(m.word_to_codepoint.at("def"), 57345u);
  EXPECT_EQ(m.word_to_codepoint.at("x"), 0u);
}

// A float met where a u32 is wanted is printed as plain decimal digits with no exponent. So 1e2
// prints 100 and 3e23 prints 299999999999999970000000. Underflow prints 0 or -0, and a zero with a
// huge exponent prints 0.
TEST(ModelFiles, FloatDescriptions) {
  struct FloatCase {
    std::string number;
    std::string printed;
  } cases[] = {
      {"1.5", "1.5"},
      {"25E-1", "2.5"},
      {"1.0", "1"},
      {"1e0", "1"},
      {"1e2", "100"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"1e-7", "0.0000001"},
      {"0.1", "0.1"},
      {"18446744073709551616", "18446744073709552000"},
      {"3e23", "299999999999999970000000"},
      {"1e300", "1" + std::string(300, '0')},
      {"123456789012345678901234567890", "123456789012345680000000000000"},
      {"0e99999999999999", "0"},
      {"-5e-99999999999", "-0"},
      {"1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
  };
  for (const auto& c : cases) {
    // The expected column is 26, the bytes before the number, plus the number's own length, since
    // the error comes after the whole number is read.
    EXPECT_EQ(mapping_error("{\"word_to_codepoint\":{\"a\":" + c.number + "}}"),
              "invalid type: floating point `" + c.printed + "`, expected u32 at line 1 column " +
                  std::to_string(26 + c.number.size()))
        << c.number;
  }
}

}  // namespace
}  // namespace sorn
