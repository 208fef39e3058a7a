#include "bpe/decoder.h"

#include <array>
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
  if (n < 2 || p[1] < lo || p[1] > hi) return 1;
  std::size_t length = 2;
  while (length <= needed && is_continuation(p, length, n)) ++length;
  return length;
}

// `bytes` as UTF-8, each maximal ill-formed subsequence replaced by one U+FFFD.
std::string utf8_with_replacement(std::string&& bytes) {
  std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return std::move(bytes);
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  std::string_view rest = bytes;
  while (pos < bytes.size()) {
    valid = valid_utf8_prefix(rest.substr(pos));
    text.append(rest.substr(pos, valid));
    pos += valid;
    if (pos == bytes.size()) break;
    pos += maximal_subpart_length(p + pos, bytes.size() - pos);
    text.append("\xEF\xBF\xBD");
  }
  return text;
}

// Finds added-token contents by id: a few added tokens by a scan of a small array, many
// through the model's map.
class AddedTokenLookup {
 public:
  explicit AddedTokenLookup(const absl::flat_hash_map<TokenId, std::string>& texts)
      : texts_(texts) {
    if (texts.size() > kScanned) return;
    for (const auto& [id, content] : texts) scanned_[count_++] = {id, &content};
  }

  // The content of the added token `id`, or null.
  const std::string* find(TokenId id) const {
    if (texts_.size() <= kScanned) {
      for (std::size_t i = 0; i < count_; ++i) {
        if (scanned_[i].first == id) return scanned_[i].second;
      }
      return nullptr;
    }
    auto it = texts_.find(id);
    return it == texts_.end() ? nullptr : &it->second;
  }

 private:
  static constexpr std::size_t kScanned = 8;
  const absl::flat_hash_map<TokenId, std::string>& texts_;
  std::array<std::pair<TokenId, const std::string*>, kScanned> scanned_{};
  std::size_t count_ = 0;
};

}  // namespace

std::string decode_ids(const EncoderModel& model, std::span<const TokenId> ids) {
  const AddedTokenLookup added_tokens(model.added_token_texts);
  // Each token string is valid UTF-8 on its own, so converting token by token gives the same
  // bytes as converting each run of ordinary tokens at once. A token never gives more bytes
  // than its text has, so room for the text is room enough.
  std::string bytes(4 * ids.size(), '\0');
  std::size_t used = 0;
  for (TokenId id : ids) {
    if (id >= model.id_to_token.size()) continue;
    const std::string* added = added_tokens.find(id);
    const std::string& source = added ? *added : model.id_to_token[id];
    if (bytes.size() - used < source.size()) bytes.resize(2 * bytes.size() + source.size());
    char* dst = bytes.data() + used;
    if (added) {
      std::memcpy(dst, source.data(), source.size());
      used += source.size();
    } else {
      used = static_cast<std::size_t>(write_mapped_string_bytes(source, dst) - bytes.data());
    }
  }
  bytes.resize(used);
  std::string text = utf8_with_replacement(std::move(bytes));
  if (model.pua_to_word.empty()) return text;
  return reverse_pua_substitute(text, model.pua_to_word);
}

}  // namespace sorn
