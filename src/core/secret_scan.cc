#include "core/secret_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/secret_candidates.h"
#include "core/secret_chars.h"
#include "core/secret_kinds.h"

namespace sorn {

namespace {

using secret_chars::Class;
using secret_chars::run_end;

// Confirms the openings of one text and keeps the lowest kind found. The openings of each form
// are judged in increasing order, which the skips over shared runs below rely on.
class SecretScan {
 public:
  explicit SecretScan(std::string_view text) : text_(text) {}

  // Judges every opening, until no lower kind can be found.
  void run() {
    std::size_t limit = text_.size() - kShortestSecret + 1;  // no form fits after it
    std::size_t at = 0;
#if defined(SORN_HAVE_SSE2)
    while (at + 16 <= limit) {
      // Most blocks of ordinary text open no form: their test keeps nothing past itself, where
      // working the forms out in the same pass would keep every mask, past the registers.
      while (at + 16 <= limit && !has_opening(text_.data() + at)) at += 16;
      // Then the forms, block after block while each opens some, as in text dense with them.
      while (at + 16 <= limit) {
        Openings openings;
        const bool found = find_openings(text_.data() + at, openings);
        if (found && !visit_all(at, openings)) return;
        at += 16;
        if (!found) break;
      }
    }
#endif
    for (; at < limit; ++at) {
      if (opens_secret(text_[at], text_[at + 1]) && !visit(at)) return;
    }
  }

  std::optional<std::size_t> lowest() const {
    if (lowest_ == kSecretKindCount) return std::nullopt;
    return lowest_;
  }

 private:
#if defined(SORN_HAVE_SSE2)
  // Judges the openings of the 16 positions from `at`, one form after the other, which keeps the
  // branches of each check predictable on text dense with openings; false once no lower kind can
  // be found.
  bool visit_all(std::size_t at, const Openings& openings) {
    auto each = [at](unsigned bits, auto check) {
      for (; bits != 0; bits &= bits - 1) {
        check(at + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    };
    each(openings.aws_or_google, [this](std::size_t p) { check_aws_or_google(p); });
    each(openings.openai_or_anthropic, [this](std::size_t p) { check_openai_or_anthropic(p); });
    each(openings.github, [this](std::size_t p) { check_github(p); });
    each(openings.slack, [this](std::size_t p) { check_slack(p); });
    each(openings.private_key, [this](std::size_t p) { check_private_key_at_b(p); });
    each(openings.jwt, [this](std::size_t p) { check_jwt(p); });
    return lowest_ != kAwsAccessKey;
  }
#endif

  // Judges the opening at `at`; false once no lower kind can be found.
  bool visit(std::size_t at) {
    switch (text_[at]) {
      case 'A':
        check_aws_or_google(at);
        break;
      case 's':
        check_openai_or_anthropic(at);
        break;
      case 'g':
        check_github(at);
        break;
      case 'x':
        check_slack(at);
        break;
      case '-':
        check_private_key_at_b(at);
        break;
      case 'e':
        check_jwt(at);
        break;
    }
    return lowest_ != kAwsAccessKey;
  }

  bool wanted(SecretKind kind) const { return kind < lowest_; }
  void found(SecretKind kind) { lowest_ = std::min<std::size_t>(lowest_, kind); }

  bool has_at(std::size_t at, std::string_view literal) const {
    return at <= text_.size() && literal.size() <= text_.size() - at &&
           std::memcmp(text_.data() + at, literal.data(), literal.size()) == 0;
  }

  bool run_reaches(std::size_t from, Class cls, std::size_t count) const {
    return secret_chars::run_reaches(text_, from, cls, count);
  }

  void check_aws_or_google(std::size_t at) {
    if (wanted(kAwsAccessKey) && has_at(at, "AKIA") &&
        run_reaches(at + 4, secret_chars::kUpperDigit, 16)) {
      found(kAwsAccessKey);
    } else if (wanted(kGoogleApi) && has_at(at, "AIza") &&
               run_reaches(at + 4, secret_chars::kKey, 35)) {
      found(kGoogleApi);
    }
  }

  // Every "sk-" in a run of key characters reaches the end of the run, so the first one of the
  // run decides: an Anthropic key there holds every later one; otherwise it is an OpenAI key
  // whenever a later one could be.
  void check_openai_or_anthropic(std::size_t at) {
    if (!wanted(kOpenAiApiKey) || at < openai_run_end_ || !has_at(at, "sk-")) return;
    std::size_t body = at + 3;
    openai_run_end_ = run_end(text_, body, secret_chars::kKey);
    std::size_t length = openai_run_end_ - body;
    if (has_at(body, "ant-") && length >= 4 + 50) {
      found(kAnthropicApiKey);
    } else if (length >= 20) {
      found(kOpenAiApiKey);
    }
  }

  void check_github(std::size_t at) {
    if (!has_at(at, "gh") || !has_at(at + 3, "_")) return;
    SecretKind kind;
    switch (text_[at + 2]) {
      case 'p':
        kind = kGithubPat;
        break;
      case 'o':
        kind = kGithubOauth;
        break;
      case 'u':
      case 's':
        kind = kGithubApp;
        break;
      default:
        return;
    }
    if (wanted(kind) && run_reaches(at + 4, secret_chars::kAlnum, 36)) found(kind);
  }

  void check_slack(std::size_t at) {
    if (!wanted(kSlackToken) || !has_at(at, "xox") || !has_at(at + 4, "-")) return;
    char type = text_[at + 3];
    bool slack_type = type == 'b' || type == 'a' || type == 'p' || type == 'r' || type == 's';
    if (slack_type && run_reaches(at + 5, secret_chars::kSlack, 10)) found(kSlackToken);
  }

  // "-B" stands four bytes into the line.
  void check_private_key_at_b(std::size_t at) {
    if (at >= 4) check_private_key(at - 4);
  }

  void check_private_key(std::size_t at) {
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kLabel = "PRIVATE KEY-----";
    if (!wanted(kPrivateKeyPem) || !has_at(at, kBegin)) return;
    std::size_t type = at + kBegin.size();
    static constexpr std::string_view kKeyTypes[] = {"", "RSA ", "EC ", "DSA ", "OPENSSH "};
    for (std::string_view key_type : kKeyTypes) {
      if (has_at(type, key_type) && has_at(type + key_type.size(), kLabel)) {
        found(kPrivateKeyPem);
        return;
      }
    }
  }

  // "eyJ" and 10 key characters, "." "eyJ" and 10 key characters, "." and 10 key characters.
  // Each segment is a whole run of key characters. An "eyJ" later in the first segment of one
  // already judged has the same rest and a shorter first segment, so it is passed over.
  void check_jwt(std::size_t at) {
    if (!wanted(kJwt) || at < jwt_run_end_ || !has_at(at, "eyJ")) return;
    jwt_run_end_ = run_end(text_, at + 3, secret_chars::kKey);
    if (jwt_run_end_ - (at + 3) < 10 || !has_at(jwt_run_end_, ".eyJ")) return;
    std::size_t second = jwt_run_end_ + 4;
    std::size_t second_end = run_end(text_, second, secret_chars::kKey);
    if (second_end - second >= 10 && has_at(second_end, ".") &&
        run_reaches(second_end + 1, secret_chars::kKey, 10)) {
      found(kJwt);
    }
  }

  std::string_view text_;
  std::size_t lowest_ = kSecretKindCount;
  std::size_t openai_run_end_ = 0;  // the end of the last run whose first "sk-" was judged
  std::size_t jwt_run_end_ = 0;     // the end of the last first segment judged
};

}  // namespace

std::optional<std::size_t> lowest_kind_by_scan(std::string_view text) {
  if (text.size() < kShortestSecret) return std::nullopt;
  SecretScan scan(text);
  scan.run();
  return scan.lowest();
}

}  // namespace sorn
