/*
 * Splits ASCII identifiers into sub-words. split_identifier cuts the text at underscores and hands
 * each non-empty piece to split_identifier_piece. That function scans the piece left to right,
 * taking runs of lowercase letters, runs of digits, or a capital-led word from
 * capital_subword_end, and skips other bytes. is_identifier is a separate check of identifier
 * shape.
 */
#include "core/identifier.h"

#include "support/utf8.h"

namespace sorn {

namespace {

bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return is_lower(c) || is_upper(c); }

std::size_t run_end(std::string_view text, std::size_t i, bool (*in_run)(unsigned char)) {
  while (i < text.size() && in_run(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// End of the sub-word that begins with the capital at `i`.
std::size_t capital_subword_end(std::string_view piece, std::size_t i) {
  std::size_t k = run_end(piece, i, is_upper);
  if (k == piece.size()) return k;
  if (!is_lower(static_cast<unsigned char>(piece[k]))) return k;
  // For "HTTPServer" the capital run stops at 'e' after five capitals, so the sub-word is "HTTP"
  // and "Server" starts at 'S'.
  if (k - i >= 2) return k - 1;  // the last capital starts the next sub-word
  return run_end(piece, k, is_lower);
}

}  // namespace

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  auto first = static_cast<unsigned char>(text[0]);
  if (!is_letter(first) && first != '_') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  }
  return true;
}

void split_identifier_piece(std::string_view piece, std::vector<std::string>& parts) {
  const std::size_t parts_at_entry = parts.size();
  std::size_t i = 0;
  while (i < piece.size()) {
    auto c = static_cast<unsigned char>(piece[i]);
    std::size_t end;
    if (is_lower(c)) {
      end = run_end(piece, i, is_lower);
    } else if (is_digit(c)) {
      end = run_end(piece, i, is_digit);
    } else if (is_upper(c)) {
      end = capital_subword_end(piece, i);
    } else {
      // Bytes of no class start no sub-word. A non-ASCII lead byte skips its whole UTF-8 sequence.
      i += c >= 0x80 ? utf8_sequence_length(c) : 1;
      continue;
    }
    parts.emplace_back(piece.substr(i, end - i));
    i = end;
  }
  // A piece with no letters or digits, such as "-", still gives one part: itself.
  if (parts.size() == parts_at_entry) parts.emplace_back(piece);
}

std::vector<std::string> split_identifier(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t underscore = text.find('_', start);
    if (underscore == std::string_view::npos) underscore = text.size();
    // Consecutive or trailing underscores make empty pieces, which are skipped here.
    if (underscore > start) split_identifier_piece(text.substr(start, underscore - start), parts);
    start = underscore + 1;
  }
  return parts;
}

}  // namespace sorn
