#include "core/pretok.h"

#include "core/identifier.h"
#include "core/tokens.h"
#include "support/byte_buffer.h"
#include "support/utf8.h"

namespace sorn {

namespace {

// The string form of the walk: everything goes into one string.
struct StringForm {
  ByteBuffer& out;

  std::size_t mark() const { return out.size(); }
  void drop_from(std::size_t mark) { out.truncate(mark); }
  void copy(std::string_view text) { out.append(text); }
  void character(char32_t cp) { append_utf8(out, cp); }
  void underscore() { out.push_back('_'); }
  void characters(std::string_view text) { out.append(text); }
};

// The piece form of the walk: each emitted stretch becomes a piece of its own.
struct PieceForm {
  std::vector<std::string>& out;

  std::size_t mark() const { return out.size(); }
  void drop_from(std::size_t mark) { out.erase(out.begin() + mark, out.end()); }
  void copy(std::string_view text) { out.emplace_back(text); }
  void character(char32_t cp) { append_utf8(out.emplace_back(), cp); }
  void underscore() { out.emplace_back(1, '_'); }
  void characters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t length = utf8_sequence_length(static_cast<unsigned char>(text[i]));
      out.emplace_back(text.substr(i, length));
      i += length;
    }
  }
};

const char32_t* find_character(const WordToPuaMap& word_to_pua, std::string_view word) {
  auto it = word_to_pua.find(word);
  return it == word_to_pua.end() ? nullptr : &it->second;
}

// Emits the mapped character of `word`, or `word` itself when the map lacks it.
template <typename Form>
void emit_word(std::string_view word, const WordToPuaMap& word_to_pua, Form& form) {
  if (const char32_t* cp = find_character(word_to_pua, word)) {
    form.character(*cp);
  } else {
    form.copy(word);
  }
}

// Replaces `subwords` with the sub-words of `token`, as split_identifier gives them; reusing the
// list keeps its storage from one identifier to the next.
void split_into(std::string_view token, std::vector<std::string>& subwords) {
  subwords.clear();
  std::size_t start = 0;
  while (start < token.size()) {
    std::size_t underscore = token.find('_', start);
    if (underscore == std::string_view::npos) underscore = token.size();
    if (underscore > start)
      split_identifier_piece(token.substr(start, underscore - start), subwords);
    start = underscore + 1;
  }
}

// Emits an identifier sub-word by sub-word with the "_" between them. Should a sub-word not stand
// at the cursor, everything emitted for the token is dropped and the token is copied whole.
template <typename Form>
void rebuild_identifier(std::string_view token, const std::vector<std::string>& subwords,
                        const WordToPuaMap& word_to_pua, Form& form) {
  if (subwords.empty()) {
    form.copy(token);
    return;
  }
  const std::size_t mark = form.mark();
  std::size_t cursor = 0;
  for (const std::string& subword : subwords) {
    for (; cursor < token.size() && token[cursor] == '_'; ++cursor) form.underscore();
    if (!token.substr(cursor).starts_with(subword)) {
      form.drop_from(mark);
      form.copy(token);
      return;
    }
    emit_word(subword, word_to_pua, form);
    cursor += subword.size();
  }
  form.characters(token.substr(cursor));
}

// Both forms of the substitution walk over the TOKEN_PATTERN matches of `text`.
template <typename Form>
void substitute(std::string_view text, const WordToPuaMap& word_to_pua, Form& form) {
  std::vector<std::string> subwords;
  std::size_t previous_end = 0;
  for_each_token_match(text, [&](const TokenMatch& match) {
    if (match.start > previous_end)
      form.copy(text.substr(previous_end, match.start - previous_end));
    std::string_view token = text.substr(match.start, match.end - match.start);
    if (const char32_t* cp = find_character(word_to_pua, token)) {
      form.character(*cp);
    } else if (is_identifier(token)) {
      split_into(token, subwords);
      rebuild_identifier(token, subwords, word_to_pua, form);
    } else {
      form.copy(token);
    }
    previous_end = match.end;
    return true;
  });
  if (previous_end < text.size()) form.copy(text.substr(previous_end));
}

// A PUA character found in a text: its byte span and code point.
struct PuaCharacter {
  std::size_t start = 0;
  std::size_t end = 0;
  char32_t cp = 0;
};

// UTF-8 lead bytes of the PUA ranges: 0xEE and 0xEF for U+E000..U+F8FF, 0xF3 for
// U+F0000..U+FFFFD, 0xF4 for U+100000..U+10FFFD.
bool may_lead_pua(unsigned char byte) {
  return byte == 0xEE || byte == 0xEF || byte == 0xF3 || byte == 0xF4;
}

// Finds the first PUA character that begins at or after byte `pos`. Returns false when none.
bool next_pua_character(std::string_view text, std::size_t pos, PuaCharacter& found) {
  for (; pos < text.size(); ++pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    if (!may_lead_pua(lead)) continue;
    if (pos + utf8_sequence_length(lead) > text.size()) return false;
    std::size_t end = pos;
    char32_t cp = decode_utf8(text, end);
    if (is_pua_code_point(cp)) {
      found = {pos, end, cp};
      return true;
    }
  }
  return false;
}

}  // namespace

std::string pretokenize_to_string(std::string_view text, const WordToPuaMap& word_to_pua) {
  ByteBuffer out(text.size());
  StringForm form{out};
  substitute(text, word_to_pua, form);
  return out.take();
}

std::vector<std::string> sorn_split_text(std::string_view text, const WordToPuaMap& word_to_pua) {
  std::vector<std::string> pieces;
  PieceForm form{pieces};
  substitute(text, word_to_pua, form);
  return pieces;
}

std::string reverse_pua_substitute(std::string_view text, const PuaToWordMap& pua_to_word) {
  PuaCharacter pua;
  if (pua_to_word.empty() || !next_pua_character(text, 0, pua)) return std::string(text);
  ByteBuffer out(text.size());
  std::size_t copied = 0;  // text before this offset is already in `out`
  do {
    auto it = pua_to_word.find(pua.cp);
    if (it == pua_to_word.end()) continue;
    out.append(text.substr(copied, pua.start - copied));
    out.append(it->second);
    copied = pua.end;
  } while (next_pua_character(text, pua.end, pua));
  out.append(text.substr(copied));
  return out.take();
}

}  // namespace sorn
