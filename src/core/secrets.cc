#include "core/secrets.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/fatal.h"

namespace sorn {

namespace {

constexpr std::size_t kKindCount = 10;

// Kind number to kind name; the position of a name is the number of its pattern.
constexpr std::array<std::string_view, kKindCount> SECRET_KIND_NAMES = {
    "aws_access_key", "openai_api_key", "anthropic_api_key", "github_pat",      "github_oauth",
    "github_app",     "google_api",     "slack_token",       "private_key_pem", "jwt",
};

// No text shorter than this many bytes holds any of the forms (a Slack token is the shortest).
constexpr std::size_t kShortestSecret = 15;

// The key alphabet, [A-Za-z0-9_-], is spelled out in each pattern below.
//
// An OpenAI key is "sk-", an optional "proj-", then 20 or more key characters. An Anthropic key,
// "sk-ant-" and 50 or more key characters, always has that form too, so the OpenAI pattern only
// counts an "sk-" where no Anthropic key begins. The optional infix is made of key characters, so
// the OpenAI form is "sk-" and 20 key characters; after "sk-" the pattern then needs either a
// first four characters other than "ant-", or "ant-" and a key run of 16 to 49 characters that
// ends there (a run of 50 or more would make it an Anthropic key).
constexpr std::array<std::string_view, kKindCount> kPatternTexts = {
    // aws_access_key
    "AKIA[0-9A-Z]{16}",
    // openai_api_key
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

std::optional<std::string_view> has_secret(std::string_view text) {
  if (text.size() < kShortestSecret) return std::nullopt;
  std::vector<int> kinds;
  if (!secret_patterns().Match(re2::StringPiece(text.data(), text.size()), &kinds)) {
    return std::nullopt;
  }
  return SECRET_KIND_NAMES[*std::min_element(kinds.begin(), kinds.end())];
}

}  // namespace sorn
