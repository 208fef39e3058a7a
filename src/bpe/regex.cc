// GPT2_REGEX as a direct scanner. The pattern:
//
//   's|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+
//
// Every character is white space, a letter, a number or none of these, so some alternative
// matches at every position; the scanner decides which one in a single forward pass. The only
// give-back the pattern ever needs is the last character of a white-space run before other text.
#include "bpe/regex.h"

#include <array>
#include <cstdint>

#include "support/unicode_class.h"
#include "support/utf8.h"

namespace sorn {
namespace {

// The class of a character as far as this pattern cares.
enum class Kind : std::uint8_t { kSpace, kLetter, kNumber, kOther };

constexpr std::array<Kind, 128> make_ascii_kinds() {
  std::array<Kind, 128> kinds{};
  for (int c = 0; c < 128; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      kinds[c] = Kind::kLetter;
    } else if (c >= '0' && c <= '9') {
      kinds[c] = Kind::kNumber;
    } else if ((c >= '\t' && c <= '\r') || c == ' ') {
      kinds[c] = Kind::kSpace;
    } else {
      kinds[c] = Kind::kOther;
    }
  }
  return kinds;
}

constexpr std::array<Kind, 128> kAsciiKinds = make_ascii_kinds();

// One classified character: its kind and the offset just past it.
struct Char {
  Kind kind;
  std::size_t next;
};

// Classifies the character at `pos` (< chunk.size()); a sequence cut off by the end of the chunk
// counts as one other character reaching to the end.
Char char_at(std::string_view chunk, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(chunk[pos]);
  if (lead < 0x80) return {kAsciiKinds[lead], pos + 1};
  if (pos + utf8_sequence_length(lead) > chunk.size()) return {Kind::kOther, chunk.size()};
  std::size_t next = pos;
  const std::uint8_t classes = char_class(decode_utf8(chunk, next));
  if (classes & kLetter) return {Kind::kLetter, next};
  if (classes & kNumber) return {Kind::kNumber, next};
  if (classes & kWhiteSpace) return {Kind::kSpace, next};
  return {Kind::kOther, next};
}

// End of the run of characters of `kind` that starts at `pos`.
std::size_t scan_run(std::string_view chunk, std::size_t pos, Kind kind) {
  while (pos < chunk.size()) {
    const Char c = char_at(chunk, pos);
    if (c.kind != kind) break;
    pos = c.next;
  }
  return pos;
}

// Length of the contraction ('s 't 're 've 'm 'll 'd) at `pos`, or 0.
std::size_t contraction_length(std::string_view chunk, std::size_t pos) {
  if (chunk[pos] != '\'' || pos + 1 >= chunk.size()) return 0;
  const char a = chunk[pos + 1];
  if (a == 's' || a == 't' || a == 'm' || a == 'd') return 2;
  const char b = pos + 2 < chunk.size() ? chunk[pos + 2] : '\0';
  if ((a == 'r' && b == 'e') || (a == 'v' && b == 'e') || (a == 'l' && b == 'l')) return 3;
  return 0;
}

// End of the match of a white-space run [pos, run end): the whole run at the end of the chunk,
// else the run less its last character, else (a single character before text) that character.
std::size_t match_space_run(std::string_view chunk, std::size_t pos, std::size_t first_end) {
  std::size_t last_start = pos;
  std::size_t end = first_end;
  while (end < chunk.size()) {
    const Char c = char_at(chunk, end);
    if (c.kind != Kind::kSpace) break;
    last_start = end;
    end = c.next;
  }
  if (end == chunk.size() || last_start == pos) return end;
  return last_start;
}

// End of the match that begins at `pos` (< chunk.size()).
std::size_t match_at(std::string_view chunk, std::size_t pos) {
  if (const std::size_t length = contraction_length(chunk, pos)) return pos + length;
  const Char first = char_at(chunk, pos);
  if (first.kind != Kind::kSpace) return scan_run(chunk, first.next, first.kind);
  if (chunk[pos] == ' ' && first.next < chunk.size()) {
    const Char second = char_at(chunk, first.next);
    if (second.kind != Kind::kSpace) return scan_run(chunk, second.next, second.kind);
  }
  return match_space_run(chunk, pos, first.next);
}

}  // namespace

bool next_gpt2_match(std::string_view chunk, std::size_t pos, std::size_t& start,
                     std::size_t& end) {
  if (pos >= chunk.size()) return false;
  start = pos;
  end = match_at(chunk, pos);
  return true;
}

}  // namespace sorn
