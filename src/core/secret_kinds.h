#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace sorn {

// The kinds of credential that has_secret knows; a kind's number is its position here.
enum SecretKind : std::size_t {
  kAwsAccessKey,
  kOpenAiApiKey,
  kAnthropicApiKey,
  kGithubPat,
  kGithubOauth,
  kGithubApp,
  kGoogleApi,
  kSlackToken,
  kPrivateKeyPem,
  kJwt,
  kSecretKindCount,
};

inline constexpr std::array<std::string_view, kSecretKindCount> SECRET_KIND_NAMES = {
    "aws_access_key", "openai_api_key", "anthropic_api_key", "github_pat",      "github_oauth",
    "github_app",     "google_api",     "slack_token",       "private_key_pem", "jwt",
};

// No text shorter than this many bytes holds any of the forms (a Slack token is the shortest).
inline constexpr std::size_t kShortestSecret = 15;

}  // namespace sorn
