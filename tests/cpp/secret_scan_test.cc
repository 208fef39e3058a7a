// The fast secret search against the pattern set, on random and hostile texts.
#include "core/secret_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/secret_chars.h"
#include "core/secret_kinds.h"
#include "secret_patterns.h"

namespace sorn {
namespace {

// Openings of every form, near misses of them, and the characters that end their bodies.
const std::vector<std::string> kFragments = {
    // AWS, Google, OpenAI and Anthropic keys
    "AKIA", "AIza", "sk-", "sk-ant-", "sk-proj-",
    // GitHub and Slack tokens
    "ghp_", "gho_", "ghu_", "ghs_", "ghr_", "gh_", "xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-",
    "xoxc-", "xox",
    // JWTs and private-key lines
    "eyJ", ".eyJ", ".", "-----BEGIN ", "RSA ", "EC ", "OPENSSH ", "ED25519 ", "PRIVATE KEY-----",
    "PUBLIC KEY-----", "-----",
    // body ends
    "-", "_", " ", "\n", "\xC3\xA9", "\xE2\x82\xAC"};

// The character sets that bodies are drawn from.
const std::vector<std::string> kBodyAlphabets = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-",
    "xyz0-",
};

std::string kind_name(std::optional<std::size_t> kind) {
  return kind ? std::string(SECRET_KIND_NAMES[*kind]) : std::string("none");
}

class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : rng_(seed) {}

  // Fragments, each followed by a body of a length around the thresholds of the forms.
  std::string random_text(int pieces) {
    std::string text;
    for (int i = 0; i < pieces; ++i) {
      text += pick(kFragments);
      const std::string& alphabet = pick(kBodyAlphabets);
      std::size_t length = uniform(0, 60);
      for (std::size_t j = 0; j < length; ++j) text += pick_char(alphabet);
    }
    return text;
  }

  // Openings packed edge to edge, with a body character or a break now and then.
  std::string dense_text(const std::vector<std::string>& openings, std::size_t size) {
    std::string text;
    while (text.size() < size) {
      text += pick(openings);
      if (uniform(0, 3) == 0) text += pick_char(pick(kBodyAlphabets));
      if (uniform(0, 40) == 0) text += ' ';
    }
    return text;
  }

 private:
  // The engine's numbers are the same with every C++ library, the distributions' are not: the
  // texts must be the same wherever the tests run.
  std::size_t uniform(std::size_t low, std::size_t high) { return low + rng_() % (high - low + 1); }
  const std::string& pick(const std::vector<std::string>& from) {
    return from[uniform(0, from.size() - 1)];
  }
  char pick_char(const std::string& from) { return from[uniform(0, from.size() - 1)]; }

  std::mt19937 rng_;
};

void expect_same_as_set(const std::string& text) {
  ASSERT_EQ(kind_name(lowest_kind_by_scan(text)), kind_name(lowest_kind_by_pattern_set(text)))
      << text;
}

TEST(SecretScan, AgreesWithPatternSetOnRandomTexts) {
  TextMaker maker(26);  // a seed whose texts hold every kind, the rare PEM key and JWT twice
  std::map<std::string, int> seen;
  for (int round = 0; round < 20000; ++round) {
    std::string text = maker.random_text(1 + round % 6);
    expect_same_as_set(text);
    ++seen[kind_name(lowest_kind_by_pattern_set(text))];
  }
  EXPECT_EQ(seen.size(), kSecretKindCount + 1) << "every kind, and none, occurs";
}

TEST(SecretScan, AgreesWithPatternSetOnTextsDenseWithOpenings) {
  const std::vector<std::vector<std::string>> opening_sets = {
      {"AIza", "AKIA", "AKIA7", "AIzaSy"},
      {"sk-", "sk-ant-", "s", "k-"},
      {"eyJ", ".eyJ", "."},
      {"ghp_", "gho_", "ghu_", "gh"},
      {"xoxb-", "xox", "-"},
      {"-----BEGIN ", "----BEGIN ", "-BEGIN ", "-----", "--", "PRIVATE KEY-----", "RSA "},
  };
  TextMaker maker(7);
  for (const auto& openings : opening_sets) {
    for (int round = 0; round < 300; ++round) expect_same_as_set(maker.dense_text(openings, 400));
    expect_same_as_set(maker.dense_text(openings, 200000));
  }
}

TEST(SecretScan, FindsFormsAtEitherEndOfText) {
  // Forms of the shortest length flush with the end of texts of every alignment, in the blocks
  // of the block scan and in the bytes after the last block.
  for (std::size_t lead = 0; lead < 80; ++lead) {
    for (const std::string form : {"xoxb-1234567890", "AKIA0123456789ABCDEF"}) {
      std::string text = std::string(lead, ' ') + form;
      expect_same_as_set(text);
      EXPECT_TRUE(lowest_kind_by_scan(text).has_value()) << text;
      EXPECT_FALSE(lowest_kind_by_scan(text.substr(0, text.size() - 1)).has_value()) << text;
    }
  }
}

// The block-wise run scans against the per-byte class table, for every byte value and class,
// with the byte at each offset of a block and past the last whole block.
TEST(SecretScan, RunScansAgreeWithClassTable) {
  using namespace secret_chars;
  for (Class cls : {kKey, kAlnum, kUpperDigit, kSlack}) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t offset : {0, 5, 15, 16, 31, 37}) {
        std::string text(40, 'Q');
        text[offset] = static_cast<char>(byte);
        std::size_t expected = in_class(text[offset], cls) ? text.size() : offset;
        ASSERT_EQ(run_end(text, 0, cls), expected) << cls << " " << byte << " " << offset;
        ASSERT_TRUE(run_reaches(text, 0, cls, offset));
        ASSERT_EQ(run_reaches(text, 0, cls, offset + 1), expected > offset) << cls << " " << byte;
      }
    }
  }
}

}  // namespace
}  // namespace sorn
