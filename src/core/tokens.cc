// TOKEN_PATTERN as a direct scanner. The pattern, in verbose form:
//
//   (?: [\p{Emoji_Presentation}\p{Extended_Pictographic}]
//       (?:\u{200D}[\p{Emoji_Presentation}\p{Extended_Pictographic}])*
//       [\u{FE0F}\u{20E3}\p{Emoji_Modifier}]* )+
//   | [\p{L}\p{N}_](?:[\p{L}\p{N}_\-]*[\p{L}\p{N}_])?
//   | (?:!=|==|<=|>=|<<|>>|\+=|-=|\*=|/=|%=|&&|\|\||->|=>|::|:=|\.\.\.|\.\.)
//   | [^\s\w]
//
// Every alternative is followed by nothing, so the backtracking order never has to undo a
// greedy choice that succeeded: each alternative reduces to one forward scan. The scanner keeps
// no state between calls and needs no process-wide tables beyond the Unicode class lookup.
// This file is the character path, for what the block fast path of token_block.h leaves
// undecided: ASCII is decided by small tables, runs of ASCII white space and word bytes are
// scanned a block of 16 bytes at a time, other characters are decoded and looked up.
#include "core/tokens.h"

#include <array>
#include <bit>
#include <cstdint>

#include "support/unicode_class.h"
#include "support/utf8.h"

namespace sorn {
namespace {

using namespace token_block;

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kEnclosingKeycap = 0x20E3;

// What an ASCII byte can start: nothing (white space), a word, or an operator or single character.
enum class AsciiKind : std::uint8_t { kSpace, kWord, kOther };

constexpr std::array<AsciiKind, 128> make_ascii_kinds() {
  std::array<AsciiKind, 128> kinds{};
  for (int c = 0; c < 128; ++c) {
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const bool space = (c >= '\t' && c <= '\r') || c == ' ';
    kinds[c] = word ? AsciiKind::kWord : space ? AsciiKind::kSpace : AsciiKind::kOther;
  }
  return kinds;
}

constexpr std::array<AsciiKind, 128> kAsciiKinds = make_ascii_kinds();

// One decoded character: its scalar value and the offset just past it.
struct Char {
  char32_t cp;
  std::size_t next;
};

// Decodes the character at `pos` (< text.size()); a sequence cut off by the end of the text
// reads as U+FFFD so that no byte past the end is touched. Always inlined: the scanning loops
// call it once per non-ASCII character.
[[gnu::always_inline]] inline Char char_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, pos + 1};
  if (pos + utf8_sequence_length(lead) > text.size()) return {0xFFFD, text.size()};
  std::size_t next = pos;
  const char32_t cp = decode_utf8(text, next);
  return {cp, next};
}

bool is_emoji(char32_t cp) { return (char_class(cp) & kEmoji) != 0; }

bool is_emoji_trailer(char32_t cp) {
  return cp == kVariationSelector16 || cp == kEnclosingKeycap ||
         (char_class(cp) & kEmojiModifier) != 0;
}

// [\p{L}\p{N}_]
bool is_word_unit(char32_t cp) {
  if (cp < 0x80) return kAsciiKinds[cp] == AsciiKind::kWord;
  return (char_class(cp) & (kLetter | kNumber)) != 0;
}

// [^\s\w]
bool is_single_token_char(char32_t cp) {
  if (cp < 0x80) return kAsciiKinds[cp] == AsciiKind::kOther;
  return (char_class(cp) & (kWhiteSpace | kWordChar)) == 0;
}

// End of the chain of joined emoji (U+200D then an emoji, repeated) that starts at `pos`.
std::size_t skip_joined_emoji(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const Char joiner = char_at(text, pos);
    if (joiner.cp != kZeroWidthJoiner || joiner.next >= text.size()) break;
    const Char joined = char_at(text, joiner.next);
    if (!is_emoji(joined.cp)) break;
    pos = joined.next;
  }
  return pos;
}

// End of the run of trailing modifiers (U+FE0F, U+20E3, skin tones) that starts at `pos`.
std::size_t skip_emoji_trailers(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const Char c = char_at(text, pos);
    if (!is_emoji_trailer(c.cp)) break;
    pos = c.next;
  }
  return pos;
}

// End of the emoji run that starts with the emoji character at `pos`: clusters of an emoji, its
// joined emoji and its trailing modifiers, one after another.
std::size_t scan_emoji_run(std::string_view text, std::size_t pos) {
  std::size_t end = char_at(text, pos).next;
  while (true) {
    end = skip_emoji_trailers(text, skip_joined_emoji(text, end));
    if (end >= text.size()) return end;
    const Char next = char_at(text, end);
    if (!is_emoji(next.cp)) return end;
    end = next.next;
  }
}

// End of the word that starts with the word unit at `pos`.
std::size_t scan_word(std::string_view text, std::size_t pos) {
  return token_word_end_from(text, pos, pos);
}

// End of the match that begins at the non-ASCII character `c` at `pos`, or `pos` when none does.
std::size_t match_non_ascii(std::string_view text, std::size_t pos, Char c) {
  if (is_emoji(c.cp)) return scan_emoji_run(text, pos);
  if (is_word_unit(c.cp)) return scan_word(text, pos);
  if (is_single_token_char(c.cp)) return c.next;
  return pos;
}

}  // namespace

std::size_t token_word_end_from(std::string_view text, std::size_t q, std::size_t word_end) {
  while (q < text.size()) {
    const auto byte = static_cast<unsigned char>(text[q]);
    if (byte >= 0x80) {
      const Char c = char_at(text, q);
      if (!is_word_unit(c.cp)) break;
      word_end = q = c.next;
      continue;
    }
    if (kAsciiKinds[byte] != AsciiKind::kWord && byte != '-') break;
    const ByteBlock block = load_block(text, q);
    const std::uint32_t units = ascii_word_unit_mask(block);
    const std::uint32_t outside = ~(units | byte_mask(block, '-')) & 0xFFFF;
    const int taken = outside != 0 ? std::countr_zero(outside) : static_cast<int>(kBlockBytes);
    const std::uint32_t units_taken = units & ((1u << taken) - 1);
    if (units_taken != 0) word_end = q + std::bit_width(units_taken);
    q += taken;
  }
  return word_end;
}

bool next_token_match_by_characters(std::string_view text, std::size_t pos, TokenMatch& match) {
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) {
      const Char c = char_at(text, pos);
      const std::size_t end = match_non_ascii(text, pos, c);
      if (end > pos) {
        match = {pos, end};
        return true;
      }
      pos = c.next;
      continue;
    }
    switch (kAsciiKinds[byte]) {
      case AsciiKind::kSpace:
        pos = byte_run_end(text, pos + 1, ascii_space_mask);
        continue;
      case AsciiKind::kWord:
        match = {pos, scan_word(text, pos)};
        return true;
      case AsciiKind::kOther:
        match = {pos, pos + token_operator_length(text, pos)};
        return true;
    }
  }
  return false;
}

std::vector<std::string> iter_token_strings(std::string_view text) {
  std::vector<std::string> tokens;
  for_each_token_match(text, [&](const TokenMatch& match) {
    tokens.emplace_back(text.substr(match.start, match.end - match.start));
    return true;
  });
  return tokens;
}

}  // namespace sorn
