#include "core/counting.h"

#include <vector>

#include "core/identifier.h"
#include "core/token_tally.h"
#include "core/tokens.h"

namespace sorn {

namespace {

// True when `token` has more than `max_chars` characters; counts lead bytes only as far as needed.
bool longer_than(std::string_view token, std::uint64_t max_chars) {
  if (token.size() <= max_chars) return false;
  std::uint64_t chars = 0;
  for (char byte : token) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++chars > max_chars) return true;
  }
  return false;
}

bool is_lower(char byte) { return byte >= 'a' && byte <= 'z'; }
bool is_capital(char byte) { return byte >= 'A' && byte <= 'Z'; }

// True for the tokens whose one sub-word is the token itself ([a-z]+, [A-Z][a-z]+ or [A-Z]+), the
// most common identifiers; they earn no credit, so they need no split.
bool is_own_sub_word(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && is_capital(token[i])) ++i;
  if (i == token.size()) return true;
  if (i > 1) return false;
  while (i < token.size() && is_lower(token[i])) ++i;
  return i == token.size();
}

// Per-thread scratch of the counter, emptied by every call before it returns.
struct CountingScratch {
  TokenTally tokens;       // occurrences of short tokens
  TokenTally identifiers;  // occurrences of short identifiers that earn credit
  std::vector<std::string> sub_words;
};

CountingScratch& thread_scratch() {
  thread_local CountingScratch scratch;
  return scratch;
}

// Credits `occurrences` times every sub-word of the identifier `token` that differs from the
// whole token. Every credit adds the same weight, so the additions to one sub-word may be made
// together: the sum is the same as when they come one occurrence at a time.
void credit_sub_words(std::string_view token, std::uint64_t occurrences, TokenBoosts& boosts,
                      double boost_weight, std::vector<std::string>& sub_words) {
  sub_words.clear();
  std::size_t start = 0;
  while (start <= token.size()) {
    std::size_t cut = token.find('_', start);
    if (cut == std::string_view::npos) cut = token.size();
    if (cut > start) split_identifier_piece(token.substr(start, cut - start), sub_words);
    start = cut + 1;
  }
  for (const std::string& sub_word : sub_words) {
    if (sub_word == token) continue;
    double& total =
        boosts.try_emplace(absl::string_view(sub_word.data(), sub_word.size()), 0.0).first->second;
    for (std::uint64_t i = 0; i < occurrences; ++i) total += boost_weight;
  }
}

}  // namespace

void count_tokens_into(std::string_view text, TokenCounts& counts, TokenBoosts& boosts,
                       double boost_weight, std::uint64_t max_token_len) {
  const bool credit = boost_weight > 0;
  CountingScratch& scratch = thread_scratch();
  auto add_counts = [&](std::string_view token, std::uint64_t occurrences) {
    counts.try_emplace(absl::string_view(token.data(), token.size()), 0).first->second +=
        occurrences;
  };
  auto add_credits = [&](std::string_view token, std::uint64_t occurrences) {
    credit_sub_words(token, occurrences, boosts, boost_weight, scratch.sub_words);
  };
  for_each_token_match(text, [&](const TokenMatch& match) {
    std::string_view token = text.substr(match.start, match.end - match.start);
    if (longer_than(token, max_token_len)) return true;
    tally(token, scratch.tokens, add_counts);
    if (credit && !is_own_sub_word(token) && is_identifier(token)) {
      tally(token, scratch.identifiers, add_credits);
    }
    return true;
  });
  flush_tally(scratch.tokens, add_counts);
  flush_tally(scratch.identifiers, add_credits);
}

}  // namespace sorn
