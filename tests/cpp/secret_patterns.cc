#include "secret_patterns.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/secret_kinds.h"
#include "support/fatal.h"

namespace sorn {

namespace {

// The key alphabet, [A-Za-z0-9_-], is spelled out in each pattern below.
//
// An OpenAI key is "sk-", an optional "proj-", then 20 or more key characters. The infix is made
// of key characters, so the form is "sk-" and 20 key characters. An Anthropic key, "sk-ant-" and
// 50 or more key characters, always has that form too, and so does any "sk-" inside its body;
// neither counts as an OpenAI key. Every "sk-" in a run of key characters reaches the end of the
// run, so only the first "sk-" of a run decides: if it starts an Anthropic key, every later one
// lies inside that key; if not, it is an OpenAI key whenever a later one could be. The pattern
// therefore takes a run from its start (the text's start or a character outside the alphabet),
// key characters that hold no "sk-", then the first "sk-". After it comes either a first four
// characters other than "ant-", or "ant-" and a key run of 16 to 49 characters that ends there.
constexpr std::array<std::string_view, kSecretKindCount> kPatternTexts = {
    // aws_access_key
    "AKIA[0-9A-Z]{16}",
    // openai_api_key: the run's start, then key characters without "sk-" (a character other than
    // "s", or "s"s and "k"s that go on with anything but the "-" after "sk"; the classes are the
    // alphabet less "s", less "s" and "k", and less "s" and "-"), then the first "sk-"
    "(?:^|[^A-Za-z0-9_-])"
    "(?:[A-Za-rt-z0-9_-]|s(?:s|ks)*(?:[A-Za-jl-rt-z0-9_-]|k[A-Za-rt-z0-9_]))*(?:s(?:s|ks)*k?)?"
    "sk-(?:"
    "[A-Zb-z0-9_-][A-Za-z0-9_-]{19,}|"
    "a[A-Za-mo-z0-9_-][A-Za-z0-9_-]{18,}|"
    "an[A-Za-su-z0-9_-][A-Za-z0-9_-]{17,}|"
    "ant[A-Za-z0-9_][A-Za-z0-9_-]{16,}|"
    "ant-[A-Za-z0-9_-]{16,49}(?:[^A-Za-z0-9_-]|$))",
    // anthropic_api_key
    "sk-ant-[A-Za-z0-9_-]{50,}",
    // github_pat
    "ghp_[A-Za-z0-9]{36}",
    // github_oauth
    "gho_[A-Za-z0-9]{36}",
    // github_app: user-to-server and server-to-server tokens
    "(?:ghu|ghs)_[A-Za-z0-9]{36}",
    // google_api
    "AIza[A-Za-z0-9_-]{35}",
    // slack_token: bot, app, user, refresh and workspace tokens
    "xox[baprs]-[A-Za-z0-9-]{10,}",
    // private_key_pem
    "-----BEGIN (?:(?:RSA|EC|DSA|OPENSSH) )?PRIVATE KEY-----",
    // jwt
    "eyJ[A-Za-z0-9_-]{10,}\\.eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}",
};

// Compiles the ten patterns, in kind order, into one unanchored set.
const re2::RE2::Set* build_secret_patterns() {
  auto* set = new re2::RE2::Set(re2::RE2::DefaultOptions, re2::RE2::UNANCHORED);
  for (std::string_view pattern : kPatternTexts) {
    std::string error;
    if (set->Add(re2::StringPiece(pattern.data(), pattern.size()), &error) < 0) {
      SORN_FATAL("SECRET_PATTERNS valid: " + error);
    }
  }
  if (!set->Compile()) SORN_FATAL("SECRET_PATTERNS valid: out of memory compiling the set");
  return set;
}

// The process-wide set, built by the first call and never freed.
const re2::RE2::Set& secret_patterns() {
  static const re2::RE2::Set* const SECRET_PATTERNS = build_secret_patterns();
  return *SECRET_PATTERNS;
}

}  // namespace

std::optional<std::size_t> lowest_kind_by_pattern_set(std::string_view text) {
  if (text.size() < kShortestSecret) return std::nullopt;
  std::vector<int> kinds;
  if (!secret_patterns().Match(re2::StringPiece(text.data(), text.size()), &kinds)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(*std::min_element(kinds.begin(), kinds.end()));
}

}  // namespace sorn
