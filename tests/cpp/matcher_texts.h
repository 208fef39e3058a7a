// Seeded random texts for testing the matchers' block and window fast paths against their
// references: runs of ASCII letters, digits, word bytes, hyphens, white space and punctuation of
// every length up to a few blocks, so that matches start, stop and give back at every offset of a
// 16-byte block or a 64-byte window and at the end of the text, mixed with the non-ASCII
// characters that make a block undecided.
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace sorn::test {

class MatcherTextGenerator {
 public:
  explicit MatcherTextGenerator(unsigned seed) : rng_(seed) {}

  // One text of at most `max_bytes` bytes (a few more when its last piece is long); without
  // non-ASCII characters whole windows of text are ASCII.
  std::string text(std::size_t max_bytes, bool with_non_ascii = true) {
    std::string out;
    const std::size_t target = pick(max_bytes + 1);
    while (out.size() < target) append_piece(out, with_non_ascii);
    return out;
  }

  // By turns: an ASCII text, a text with non-ASCII characters and arbitrary bytes, each a few
  // windows of 64 bytes long; what the window walks are checked on.
  std::string walk_text(int round) {
    switch (round % 3) {
      case 0:
        return text(400, false);
      case 1:
        return text(400);
      default:
        return bytes(300);
    }
  }

  // Up to `max_bytes` arbitrary bytes, one in four of them 0x80 or above: mostly invalid UTF-8,
  // with sequences cut off anywhere, the end of the text included.
  std::string bytes(std::size_t max_bytes) {
    std::string out(pick(max_bytes + 1), '\0');
    for (char& b : out) b = static_cast<char>(pick(4) == 0 ? 0x80 + pick(0x80) : pick(0x80));
    return out;
  }

 private:
  // Not a standard distribution, whose numbers differ between C++ libraries: the texts are the
  // same wherever the tests run.
  std::size_t pick(std::size_t n) { return rng_() % n; }

  template <std::size_t N>
  std::string_view pick_from(const std::string_view (&choices)[N]) {
    return choices[pick(N)];
  }

  // A run of 1 to 40 characters, each drawn from `alphabet`.
  void append_run(std::string& out, std::string_view alphabet) {
    for (std::size_t n = 1 + pick(40); n > 0; --n) out.push_back(alphabet[pick(alphabet.size())]);
  }

  void append_piece(std::string& out, bool with_non_ascii) {
    static constexpr std::string_view kNonAscii[] = {"\u00e9",       "\u0416",
                                                     "\u4e2d",       "\u0e01",
                                                     "\u0915",       "\u00b2",
                                                     "\u00bd",       "\u0663",  // L, N
                                                     "\u0301",       "\u093f",
                                                     "\u00a0",       "\u3000",
                                                     "\u0085",       "\u2028",
                                                     "\u200b",       "\u200d",  // Mn, Zs
                                                     "\U0001F600",   "\U0001F44D\U0001F3FD",
                                                     "\u2764\ufe0f", "\ue000",
                                                     "\u00ab",       "\u2019"};
    static constexpr std::string_view kOperators[] = {
        "!=", "==", "<=", ">=",  "<<", ">>", "+=", "-=",  "*=",  "/=", "%=",  "&&", "||", "->",
        "=>", "::", ":=", "...", "..", "'s", "'t", "'re", "'ve", "'m", "'ll", "'d", "'x"};
    switch (pick(10)) {
      case 0:
        return append_run(out, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
      case 1:
        return append_run(out, "0123456789");
      case 2:
        return append_run(out, "aZ9_-");
      case 3:
        return append_run(out, "      \t\n\r\v\f");
      case 4:
        return append_run(out, "  ");
      case 5:
        return append_run(out, "!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~\x01\x7f");
      case 6:
        out += pick_from(kOperators);
        return;
      case 7:
        out += with_non_ascii ? pick_from(kNonAscii) : pick_from(kOperators);
        return;
      default:
        out.push_back(" a1_-.'\n"[pick(8)]);
        return;
    }
  }

  std::mt19937 rng_;
};

}  // namespace sorn::test
