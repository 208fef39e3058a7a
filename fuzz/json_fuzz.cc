/*
 * Fuzzes the JSON readers of the tokenizer file, the mapping file and shard lines: each parse must
 * either succeed with every decoded string valid UTF-8, or fail with an error whose "at line L
 * column C" suffix points inside the input. Both model-file parsers get the same bytes; shard
 * input is split on line feeds and each line is read alone.
 */
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "bpe/vocab.h"
#include "fuzz_targets.h"
#include "support/fatal.h"
#include "support/json.h"
#include "support/utf8.h"

namespace sorn::fuzz {
namespace {

// Reads the decimal number that ends `text` and removes it; false when there is none.
bool take_trailing_number(std::string_view& text, std::size_t& value) {
  std::size_t digits = 0;
  while (digits < text.size() && text[text.size() - 1 - digits] >= '0' &&
         text[text.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return false;
  const char* first = text.data() + text.size() - digits;
  // A digit run too large for size_t fails here, so the error text counts as malformed.
  if (std::from_chars(first, text.data() + text.size(), value).ec != std::errc()) return false;
  text.remove_suffix(digits);
  return true;
}

// Checks that `error` is "{message} at line {L} column {C}" with a non-empty message and a
// position inside `input`: line L exists and holds at least C bytes before its line feed.
void check_error_position(std::string_view input, const std::string& error) {
  std::string_view rest = error;
  std::size_t line = 0;
  std::size_t column = 0;
  bool ok = take_trailing_number(rest, column) && rest.ends_with(" column ");
  // Strips " column " (8 bytes) only when it was found, so a malformed text is never shortened
  // further.
  rest.remove_suffix(ok ? 8 : 0);
  ok = ok && take_trailing_number(rest, line) && rest.ends_with(" at line ") && line >= 1;
  // rest still ends with " at line " (9 bytes), so a size above 9 means the message before it is
  // not empty.
  ok = ok && rest.size() > 9;
  if (!ok) SORN_FATAL("malformed JSON error text: " + error);
  std::size_t line_start = 0;
  for (std::size_t l = 1; l < line; ++l) {
    const std::size_t feed = input.find('\n', line_start);
    if (feed == std::string_view::npos) SORN_FATAL("JSON error past the last line: " + error);
    line_start = feed + 1;
  }
  const std::size_t line_end = std::min(input.find('\n', line_start), input.size());
  // The column may equal the line's length, a position just after its last byte; one more is
  // reported.
  if (line_start + column > line_end) SORN_FATAL("JSON error past its line's end: " + error);
}

void check_utf8(std::string_view text, const char* what) {
  if (!is_valid_utf8(text)) SORN_FATAL(std::string(what) + " is not valid UTF-8");
}

void check_tokenizer_parse(std::string_view data) {
  TokenizerJson parsed;
  std::string error;
  if (!parse_tokenizer_json(data, parsed, error)) return check_error_position(data, error);
  for (const AddedTokenJson& token : parsed.added_tokens) check_utf8(token.content, "content");
  for (const auto& [token, id] : parsed.model.vocab) check_utf8(token, "vocab key");
  for (const auto& [left, right] : parsed.model.merges) {
    check_utf8(left, "merge");
    check_utf8(right, "merge");
  }
}

void check_mapping_parse(std::string_view data) {
  SornMappingJson parsed;
  std::string error;
  if (!parse_sorn_mapping_json(data, parsed, error)) return check_error_position(data, error);
  for (const auto& [word, code_point] : parsed.word_to_codepoint) check_utf8(word, "mapped word");
}

}  // namespace

void fuzz_model_json(std::string_view data) {
  check_tokenizer_parse(data);
  check_mapping_parse(data);
}

void fuzz_shard_line(std::string_view data) {
  while (!data.empty()) {
    const std::size_t feed = std::min(data.find('\n'), data.size());
    const std::string_view line = data.substr(0, feed);
    // The min keeps a last line without a line feed from removing past the end.
    data.remove_prefix(std::min(feed + 1, data.size()));
    // Empty and invalid UTF-8 lines are skipped, so the reader is only checked on non-empty valid
    // text.
    if (line.empty() || !is_valid_utf8(line)) continue;
    ShardLineText out;
    std::string error;
    if (!read_shard_line(line, out, error)) {
      // Each line is parsed as a whole document, so any error position must fall on its first
      // line.
      if (error.find(" at line 1 column ") == std::string::npos) {
        SORN_FATAL("shard line error not on line 1: " + error);
      }
      check_error_position(line, error);
    } else if (out.has_text) {
      check_utf8(out.text, "shard text");
    }
  }
}

}  // namespace sorn::fuzz
