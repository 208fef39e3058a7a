// GPT2_REGEX as a direct scanner. The pattern:
//
//   's|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+
//
// Every character is white space, a letter, a number or none of these, so some alternative
// matches at every position; the scanner decides which one in a single forward pass. The only
// give-back the pattern ever needs is the last character of a white-space run before other text.
// This file is the character path, for what the block fast path of gpt2_block.h leaves
// undecided: runs of ASCII characters are scanned a block of 16 bytes at a time, other
// characters are decoded and looked up one by one.
#include "bpe/regex.h"

#include <array>
#include <cstdint>

#include "support/byte_block.h"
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
// counts as one other character reaching to the end. Always inlined: the run loops call it once
// per non-ASCII character.
[[gnu::always_inline]] inline Char char_at(std::string_view chunk, std::size_t pos) {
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

// The ASCII bytes of `kind` in `block`. All four masks are made and one is picked by index: on
// code the kind changes from match to match, and a branch on it would often be mispredicted.
std::uint32_t ascii_kind_mask(const ByteBlock& block, Kind kind) {
  const std::uint32_t letters = ascii_letter_mask(block);
  const std::uint32_t digits = ascii_digit_mask(block);
  const std::uint32_t spaces = ascii_space_mask(block);
  const std::uint32_t others = ~(letters | digits | spaces | non_ascii_mask(block)) & block.valid;
  const std::uint32_t by_kind[] = {spaces, letters, digits, others};
  static_assert(static_cast<int>(Kind::kSpace) == 0 && static_cast<int>(Kind::kOther) == 3);
  return by_kind[static_cast<std::size_t>(kind)];
}

// End of the run of characters of `kind` that starts at `pos`: ASCII stretches a block at a
// time, other characters one by one.
std::size_t scan_run(std::string_view chunk, std::size_t pos, Kind kind) {
  while (pos < chunk.size()) {
    const auto byte = static_cast<unsigned char>(chunk[pos]);
    if (byte >= 0x80) {
      const Char c = char_at(chunk, pos);
      if (c.kind != kind) break;
      pos = c.next;
      continue;
    }
    if (kAsciiKinds[byte] != kind) break;
    pos = byte_run_end(chunk, pos + 1,
                       [kind](const ByteBlock& b) { return ascii_kind_mask(b, kind); });
  }
  return pos;
}

// End of the match of a white-space run [pos, run end): the whole run at the end of the chunk,
// else the run less its last character, else (a single character before text) that character.
std::size_t match_space_run(std::string_view chunk, std::size_t pos, std::size_t first_end) {
  std::size_t last_start = pos;
  std::size_t end = first_end;
  while (end < chunk.size()) {
    const std::size_t ascii_end = byte_run_end(chunk, end, ascii_space_mask);
    if (ascii_end > end) last_start = ascii_end - 1;
    end = ascii_end;
    if (end == chunk.size() || static_cast<unsigned char>(chunk[end]) < 0x80) break;
    const Char c = char_at(chunk, end);
    if (c.kind != Kind::kSpace) break;
    last_start = end;
    end = c.next;
  }
  if (end == chunk.size() || last_start == pos) return end;
  return last_start;
}

}  // namespace

std::size_t gpt2_match_end_by_characters(std::string_view chunk, std::size_t pos) {
  if (const std::size_t length = gpt2_block::contraction_length(chunk, pos)) return pos + length;
  const Char first = char_at(chunk, pos);
  Char head = first;  // the character whose kind the run takes
  if (first.kind == Kind::kSpace) {
    if (chunk[pos] != ' ' || first.next == chunk.size()) {
      return match_space_run(chunk, pos, first.next);
    }
    head = char_at(chunk, first.next);
    if (head.kind == Kind::kSpace) return match_space_run(chunk, pos, first.next);
  }
  return scan_run(chunk, head.next, head.kind);
}

}  // namespace sorn
