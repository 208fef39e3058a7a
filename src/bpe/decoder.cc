/*
 * Turns token ids back into text. Each model builds, once and on first decode, a flat table
 * holding every id's bytes back to back with offsets, taken from added-token contents or from the
 * byte-level token strings. decode_ids concatenates the slices of the ids, replaces ill-formed
 * UTF-8 with U+FFFD and, when the model has a PUA map, turns PUA characters back into words.
 */
#include "bpe/decoder.h"

#include <cstring>
#include <vector>

#include "bpe/bytelevel.h"
#include "core/pretok.h"
#include "support/utf8.h"

namespace sorn {

namespace {

bool is_continuation(const unsigned char* p, std::size_t i, std::size_t n) {
  return i < n && (p[i] & 0xC0) == 0x80;
}

// Length of the maximal subpart at the start of the ill-formed `p`: the longest prefix of a
// well-formed sequence, at least one byte.
std::size_t maximal_subpart_length(const unsigned char* p, std::size_t n) {
  unsigned char lead = p[0];
  std::size_t needed = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // Second-byte ranges follow UTF-8 well-formedness: E0 needs A0..BF (no overlong forms), ED
  // 80..9F (no surrogates), F0 90..BF, F4 80..8F (nothing above U+10FFFF). C0, C1, F5..FF and
  // stray continuation bytes give a subpart of one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  // A second byte out of range leaves only the lead in the subpart: E0 80 gives one U+FFFD for E0,
  // then 80 gets its own.
  if (n < 2 || p[1] < lo || p[1] > hi) return 1;
  std::size_t length = 2;
  while (length <= needed && is_continuation(p, length, n)) ++length;
  return length;
}

// `bytes` as UTF-8, each maximal ill-formed subsequence replaced by one U+FFFD.
std::string utf8_with_replacement(std::string&& bytes) {
  std::size_t valid = valid_utf8_prefix(bytes);
  // Well-formed input, the common case, is moved through with no copy.
  if (valid == bytes.size()) return std::move(bytes);
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  std::string_view rest = bytes;
  while (pos < bytes.size()) {
    // Each round appends the next valid run, then one U+FFFD for the subpart after it:
    // "a\xE2\x82x" becomes "a", U+FFFD, "x".
    valid = valid_utf8_prefix(rest.substr(pos));
    text.append(rest.substr(pos, valid));
    pos += valid;
    if (pos == bytes.size()) break;
    pos += maximal_subpart_length(p + pos, bytes.size() - pos);
    text.append("\xEF\xBF\xBD");
  }
  return text;
}

// The bytes of every id: an added token's content (looked up first), else the bytes behind the
// token string.
IdBytesTable build_id_bytes_table(const EncoderModel& model) {
  IdBytesTable table;
  const std::size_t slots = model.id_to_token.size();
  // Summing every token string and every added content bounds the total, since a mapped string
  // never gives more bytes than its length; the excess is trimmed at the end.
  std::size_t room = 0;
  for (const std::string& token : model.id_to_token) room += token.size();
  for (const auto& [id, content] : model.added_token_texts) room += content.size();
  table.bytes.resize(room);
  // One extra offset lets each id's length be offsets[id + 1] - offsets[id]: slots of 3 and 0
  // bytes give offsets 0, 3, 3.
  table.offsets.resize(slots + 1);
  char* const start = table.bytes.data();
  char* dst = start;
  for (std::size_t id = 0; id < slots; ++id) {
    table.offsets[id] = static_cast<std::size_t>(dst - start);
    auto added = model.added_token_texts.find(static_cast<TokenId>(id));
    if (added != model.added_token_texts.end()) {
      std::memcpy(dst, added->second.data(), added->second.size());
      dst += added->second.size();
    } else {
      dst = write_mapped_string_bytes(model.id_to_token[id], dst);
    }
  }
  table.offsets[slots] = static_cast<std::size_t>(dst - start);
  table.bytes.resize(table.offsets[slots]);
  return table;
}

const IdBytesTable& id_bytes_table(const EncoderModel& model) {
  IdBytesCache& cache = *model.id_bytes;
  // call_once builds the table exactly once even when several threads decode at the same time; the
  // cache sits behind model.id_bytes, which lets a const model be filled in.
  std::call_once(cache.once, [&] { cache.table = build_id_bytes_table(model); });
  return cache.table;
}

}  // namespace

std::string decode_ids(const EncoderModel& model, std::span<const TokenId> ids) {
  if (ids.empty()) return {};
  const IdBytesTable& table = id_bytes_table(model);
  // Held apart from the table: the copies below could, for all the compiler knows, write to it.
  const std::size_t* const offsets = table.offsets.data();
  const char* const source = table.bytes.data();
  const std::size_t slots = table.offsets.size() - 1;
  std::size_t total = 0;
  for (TokenId id : ids) {
    // Ids without a slot are skipped the same way in both passes, so total equals the bytes
    // copied.
    if (id < slots) total += offsets[id + 1] - offsets[id];
  }
  std::string bytes(total, '\0');
  char* dst = bytes.data();
  for (TokenId id : ids) {
    if (id >= slots) continue;
    const std::size_t begin = offsets[id];
    const std::size_t length = offsets[id + 1] - begin;
    std::memcpy(dst, source + begin, length);
    dst += length;
  }
  std::string text = utf8_with_replacement(std::move(bytes));
  // Reverse PUA substitution runs only when the model has a map.
  if (model.pua_to_word.empty()) return text;
  return reverse_pua_substitute(text, model.pua_to_word);
}

}  // namespace sorn
