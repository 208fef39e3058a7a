/*
 * Uses tables of inputs to check how split_identifier cuts a text into subwords and whether
 * is_identifier accepts that text. Two more tests check that split_identifier_piece only appends
 * to the list it is given, and that the subwords of an identifier join back into it without its
 * underscores.
 */
#include "core/identifier.h"

#include <gtest/gtest.h>

namespace sorn {
namespace {

using Parts = std::vector<std::string>;

// One table row: the input, its expected subwords, and whether it counts as an identifier.
struct SplitCase {
  const char* text;
  Parts parts;
  bool identifier;
};

TEST(Identifier, SplitsAndTests) {
  // How to read the rows: in a run of capitals followed by lower case, the last capital starts the
  // next part ("XMLParser"), and digits form parts of their own. Underscores disappear. A run of
  // other characters stays whole when it is the entire text ("-", "   ") but is dropped between
  // letters ("foo-bar").
  const SplitCase cases[] = {
      {"fooBar", {"foo", "Bar"}, true},
      {"XMLParser", {"XML", "Parser"}, true},
      {"getJSONValue", {"get", "JSON", "Value"}, true},
      {"XMLDomNode", {"XML", "Dom", "Node"}, true},
      {"ABCdef", {"AB", "Cdef"}, true},
      {"ABc", {"A", "Bc"}, true},
      {"URLs", {"UR", "Ls"}, true},
      {"IDs", {"I", "Ds"}, true},
      {"aBCd", {"a", "B", "Cd"}, true},
      {"ABC", {"ABC"}, true},
      {"MyXML", {"My", "XML"}, true},
      {"AbC", {"Ab", "C"}, true},
      {"aB", {"a", "B"}, true},
      {"IPv6", {"I", "Pv", "6"}, true},
      {"SQLite3DB", {"SQ", "Lite", "3", "DB"}, true},
      {"HTML5Parser", {"HTML", "5", "Parser"}, true},
      {"AB1", {"AB", "1"}, true},
      {"A1", {"A", "1"}, true},
      {"x86_64", {"x", "86", "64"}, true},
      {"Foo123Bar", {"Foo", "123", "Bar"}, true},
      {"2D", {"2", "D"}, false},
      {"__init__", {"init"}, true},
      {"_private", {"private"}, true},
      {"a__b", {"a", "b"}, true},
      {"___", {}, true},
      {"", {}, false},
      {"caf\xC3\xA9", {"caf"}, false},
      {"foo\xC3\xA9"
       "bar",
       {"foo", "bar"},
       false},
      {"\xC3\x89"
       "coleNormale",
       {"cole", "Normale"},
       false},
      {"\xC3\xA9", {"\xC3\xA9"}, false},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}, false},
      {"foo_\xC3\xA9", {"foo", "\xC3\xA9"}, false},
      {"foo-bar", {"foo", "bar"}, false},
      {"a b", {"a", "b"}, false},
      {"$x", {"x"}, false},
      {"-", {"-"}, false},
      {"   ", {"   "}, false},
      {"_ _", {" "}, false},
      {"x", {"x"}, true},
      {"X", {"X"}, true},
      {"_", {}, true},
      {"9", {"9"}, false},
      {"a-b", {"a", "b"}, false},
      {"a.b", {"a", "b"}, false},
      {"na\xC3\xAFve", {"na", "ve"}, false},
      {"\xF0\x9F\x98\x80x", {"x"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_identifier(c.text), c.parts) << c.text;
    EXPECT_EQ(is_identifier(c.text), c.identifier) << c.text;
  }
}

TEST(Identifier, PieceSplitOnlyAppends) {
  Parts parts = {"kept"};
  // Parts already in the list stay ahead of the new ones.
  split_identifier_piece("fooBar", parts);
  EXPECT_EQ(parts, (Parts{"kept", "foo", "Bar"}));
  split_identifier_piece("--", parts);  // nothing appended by the pass: the piece comes back whole
  EXPECT_EQ(parts.back(), "--");
}

TEST(Identifier, SubwordsOfAnIdentifierJoinToItWithoutUnderscores) {
  // Every text here is an identifier, so its joined parts must equal the text with all underscores
  // erased; for example, "Zz9_Y" must join to "Zz9Y".
  for (const char* text : {"getHTTPResponse_code2", "a1B2c3", "__XMLHttp__Request__", "Zz9_Y"}) {
    ASSERT_TRUE(is_identifier(text));
    std::string joined;
    for (const auto& part : split_identifier(text)) joined += part;
    std::string expected(text);
    std::erase(expected, '_');
    EXPECT_EQ(joined, expected) << text;
  }
}

}  // namespace
}  // namespace sorn
