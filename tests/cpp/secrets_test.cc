#include "core/secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/secret_kinds.h"
#include "secret_patterns.h"

namespace sorn {
namespace {

const char* kNone = "";

// has_secret as a plain string, "" for none.
std::string kind_of(std::string_view text) {
  auto kind = has_secret(text);
  return kind ? std::string(*kind) : std::string(kNone);
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// 36 alphanumerics, as GitHub tokens carry.
const std::string kGithubBody = "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5";
// A JWT: base64url of '{"alg":"HS256"}', of '{"sub":"1234567890"}', and a signature.
const std::string kJwt =
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";

struct Case {
  std::string text;
  std::string kind;
};

void expect_kinds(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(kind_of(c.text), c.kind) << c.text;
}

TEST(HasSecret, FindsEachKind) {
  expect_kinds({
      {"AKIAIOSFODNN7EXAMPLE", "aws_access_key"},
      {"sk-" + repeat('a', 20), "openai_api_key"},
      {"sk-proj-" + repeat('Z', 20), "openai_api_key"},
      {"sk-ant-api03-" + repeat('x', 80) + "AA", "anthropic_api_key"},
      {"ghp_" + kGithubBody, "github_pat"},
      {"gho_" + kGithubBody, "github_oauth"},
      {"ghu_" + kGithubBody, "github_app"},
      {"ghs_" + kGithubBody, "github_app"},
      {"AIzaSyA-1234567890abcdefghijklmnopqrstu", "google_api"},
      {"xoxb-123456-abc", "slack_token"},
      {"xoxa-1234567890", "slack_token"},
      {"xoxp-1234567890", "slack_token"},
      {"xoxr-1234567890", "slack_token"},
      {"xoxs-1234567890", "slack_token"},
      {"-----BEGIN PRIVATE KEY-----", "private_key_pem"},
      {"-----BEGIN RSA PRIVATE KEY-----", "private_key_pem"},
      {"-----BEGIN EC PRIVATE KEY-----", "private_key_pem"},
      {"-----BEGIN DSA PRIVATE KEY-----", "private_key_pem"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", "private_key_pem"},
      {kJwt, "jwt"},
  });
}

TEST(HasSecret, ShortOrIncompleteFormsGiveNone) {
  expect_kinds({
      {"", kNone},
      {"AKIA", kNone},
      {"xoxb-12345678", kNone},  // 13 characters, below any form
      {"AKIA" + repeat('A', 15), kNone},
      {"AKIA" + repeat('a', 16), kNone},  // lower case is not in the key
      {"sk-" + repeat('a', 19), kNone},
      {"sk-proj-" + repeat('a', 14), kNone},  // 19 key characters after "sk-"
      {"SK-" + repeat('a', 20), kNone},
      {"ghp_" + kGithubBody.substr(0, 35), kNone},
      {"ghp_" + kGithubBody.substr(0, 30) + "-" + kGithubBody.substr(0, 5), kNone},
      {"ghr_" + kGithubBody, kNone},  // refresh tokens are not among the kinds
      {"AIza" + repeat('x', 34), kNone},
      {"aiza" + repeat('x', 35), kNone},
      {"xoxb-123456789", kNone},
      {"xoxb-12345_6789012", kNone},  // "_" ends a Slack token
      {"xoxc-1234567890", kNone},
      {"-----BEGIN PUBLIC KEY-----", kNone},
      {"-----BEGIN RSA PUBLIC KEY-----", kNone},
      {"-----begin private key-----", kNone},
      {"-----BEGIN ED25519 PRIVATE KEY-----", kNone},
      {"-----BEGIN  PRIVATE KEY-----", kNone},
      {"----BEGIN PRIVATE KEY-----", kNone},
      {"eyJ" + repeat('a', 10) + ".eyJ" + repeat('a', 10) + "." + repeat('a', 9), kNone},
      {"eyJ" + repeat('a', 9) + ".eyJ" + repeat('a', 10) + "." + repeat('a', 10), kNone},
      {"eyJ" + repeat('a', 10) + ".abc" + repeat('a', 10) + "." + repeat('a', 10), kNone},
      {"plain text without any credential in it at all", kNone},
  });
}

TEST(HasSecret, ExactCountsNeedNoEndAndFormsMayStandInsideWords) {
  expect_kinds({
      {"ghp_" + kGithubBody + "XXXX", "github_pat"},
      {"myghp_" + kGithubBody + "_tail", "github_pat"},
      {"prefixAKIA" + repeat('7', 16) + "suffix", "aws_access_key"},
      {"key=sk-" + repeat('-', 20) + ";", "openai_api_key"},
      {"xAIza" + repeat('_', 35), "google_api"},
      {"tokenxoxp-" + repeat('a', 10), "slack_token"},
      {"a-----BEGIN PRIVATE KEY-----b", "private_key_pem"},
      {"\xC3\xA9" + kJwt + "\xC3\xA9", "jwt"},
  });
}

TEST(HasSecret, LowestKindWinsWhereverItStands) {
  const std::string aws = "AKIA" + repeat('Q', 16);
  expect_kinds({
      {kJwt + " then " + aws, "aws_access_key"},
      {"xoxb-1234567890 ghu_" + kGithubBody, "github_app"},
      {"ghs_" + kGithubBody + " xoxb-1234567890", "github_app"},
      {"-----BEGIN PRIVATE KEY----- ghp_" + kGithubBody, "github_pat"},
      {"AIza" + repeat('a', 35) + " gho_" + kGithubBody, "github_oauth"},
  });
}

// Every Anthropic key also reads as an OpenAI key at the same "sk-"; it counts as Anthropic.
TEST(HasSecret, AnthropicKeyIsNotReportedAsOpenAi) {
  const std::string anthropic = "sk-ant-" + repeat('k', 50);
  expect_kinds({
      {anthropic, "anthropic_api_key"},
      {anthropic + repeat('k', 200), "anthropic_api_key"},
      {"x" + anthropic + " end", "anthropic_api_key"},
      {anthropic + "\xC3\xA9", "anthropic_api_key"},
      // Too short for Anthropic: an OpenAI key whose body starts with "ant-".
      {"sk-ant-" + repeat('k', 49), "openai_api_key"},
      {"sk-ant-" + repeat('k', 16), "openai_api_key"},
      {"sk-ant-" + repeat('k', 49) + " ", "openai_api_key"},
      {"sk-ant-" + repeat('k', 30) + "\xC3\xA9" + repeat('k', 30), "openai_api_key"},
      {"sk-ant-" + repeat('k', 15), kNone},
      // Bodies that differ from "ant-" in one of its four characters.
      {"sk-Ant-" + repeat('k', 50), "openai_api_key"},
      {"sk-aNt-" + repeat('k', 50), "openai_api_key"},
      {"sk-anT-" + repeat('k', 50), "openai_api_key"},
      {"sk-ant_" + repeat('k', 50), "openai_api_key"},
      {"sk-antk" + repeat('k', 16), "openai_api_key"},
      {"sk-a" + repeat('-', 19), "openai_api_key"},
      // An OpenAI key elsewhere in the text still counts, before or after the Anthropic key.
      {anthropic + " sk-" + repeat('o', 20), "openai_api_key"},
      {"sk-proj-" + repeat('o', 20) + " " + anthropic, "openai_api_key"},
      // An "sk-" and 20 key characters inside the Anthropic key's body are part of that key.
      {"sk-ant-" + repeat('k', 40) + "sk-" + repeat('o', 20), "anthropic_api_key"},
      {"sk-ant-api03-" + repeat('x', 30) + "sk-" + repeat('Q', 40) + "AA", "anthropic_api_key"},
      {"sk-ant-sk-ant-" + repeat('k', 60), "anthropic_api_key"},
      // ... but an "sk-" that starts before the Anthropic key is not inside it.
      {"sk-sk-ant-" + repeat('k', 60), "openai_api_key"},
      {"sk-" + repeat('o', 20) + "sk-ant-" + repeat('k', 50), "openai_api_key"},
      {"sk-ant-" + repeat('k', 60) + ".sk-" + repeat('o', 20), "openai_api_key"},
      // A lower kind still wins over both.
      {anthropic + " AKIA" + repeat('1', 16), "aws_access_key"},
  });
}

// Length of the run of key characters (letters, digits, "_", "-") that starts at `from`.
std::size_t key_run(const std::string& text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                               text[end] == '_' || text[end] == '-')) {
    ++end;
  }
  return end - from;
}

bool anthropic_at(const std::string& text, std::size_t p) {
  return text.compare(p, 7, "sk-ant-") == 0 && key_run(text, p + 7) >= 50;
}

std::vector<std::size_t> sk_positions(const std::string& text) {
  std::vector<std::size_t> found;
  for (std::size_t p = text.find("sk-"); p != std::string::npos; p = text.find("sk-", p + 1)) {
    found.push_back(p);
  }
  return found;
}

struct Span {
  std::size_t begin, end;
};

// Where the Anthropic keys stand: "sk-ant-" and all the key characters after it.
std::vector<Span> anthropic_keys(const std::string& text) {
  std::vector<Span> keys;
  for (std::size_t p : sk_positions(text)) {
    if (anthropic_at(text, p)) keys.push_back({p, p + 7 + key_run(text, p + 7)});
  }
  return keys;
}

// Some "sk-" starts an OpenAI key, of any length it can have, that does not lie wholly inside an
// Anthropic key.
bool reference_openai(const std::string& text) {
  std::vector<Span> keys = anthropic_keys(text);
  for (std::size_t p : sk_positions(text)) {
    for (std::size_t length = 20; length <= key_run(text, p + 3); ++length) {
      std::size_t end = p + 3 + length;
      bool inside = std::any_of(keys.begin(), keys.end(),
                                [&](const Span& key) { return key.begin <= p && end <= key.end; });
      if (!inside) return true;
    }
  }
  return false;
}

// Both the search and the pattern set against the direct check, on texts that only ever form
// kinds 1 and 2, with "sk-"s inside and around Anthropic keys.
TEST(HasSecret, OpenAiAndAnthropicAgreeWithDirectCheckOnRandomTexts) {
  const std::vector<std::string> pieces = {"sk-", "sk-ant-", "sk-proj-", "ant-", "an",
                                           "-",   "_",       " ",        ".",    "\xC3\xA9"};
  std::mt19937 rng(1234);
  std::map<std::string, int> seen;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    int piece_count = 1 + rng() % 8;
    for (int i = 0; i < piece_count; ++i) {
      text += pieces[rng() % pieces.size()];
      text += repeat('x', rng() % 60);
    }
    std::string expected = reference_openai(text)          ? "openai_api_key"
                           : !anthropic_keys(text).empty() ? "anthropic_api_key"
                                                           : kNone;
    ASSERT_EQ(kind_of(text), expected) << text;
    auto by_set = lowest_kind_by_pattern_set(text);
    ASSERT_EQ(by_set ? std::string(SECRET_KIND_NAMES[*by_set]) : kNone, expected) << text;
    ++seen[expected];
  }
  EXPECT_EQ(seen.size(), 3u);  // every answer occurs
}

TEST(HasSecret, LongTextsAndManyThreads) {
  std::string text = repeat('a', 1 << 20) + " ghp_" + kGithubBody;
  std::vector<std::thread> threads;
  std::vector<std::string> kinds(8);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    threads.emplace_back([&, i] { kinds[i] = kind_of(text); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& kind : kinds) EXPECT_EQ(kind, "github_pat");
  EXPECT_EQ(kind_of(repeat('-', 1 << 20)), kNone);
}

}  // namespace
}  // namespace sorn
