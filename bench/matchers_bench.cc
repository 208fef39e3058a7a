// Throughput of the two native matchers alone, in MB/s of UTF-8 text.
//
// Usage: sorn_matchers_bench [--repeat N] FILE...
// For every file (read whole, valid UTF-8) it walks the full match sequence of the code-token
// matcher and of the GPT-2 matcher, as callers do: with the window walks (for_each_*_match), then
// with single searches, each starting at the end of the previous match. It prints one line: the
// file's name, its size in bytes, then the best rate over N walks of the token and the GPT-2 window
// walks and of the token and the GPT-2 single searches, timed in CPU time of the thread.
// bench/matchers_bench.py runs it beside the `regex` module.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bpe/regex.h"
#include "core/tokens.h"
#include "support/utf8.h"

namespace {

// CPU time of this thread in seconds: steadier than wall time on a machine shared with other work.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A sum of the match ends, so that no walk can be optimised away.
std::size_t walk_token_matches(std::string_view text) {
  std::size_t sum = 0;
  sorn::TokenMatch match;
  for (std::size_t pos = 0; sorn::next_token_match(text, pos, match); pos = match.end) {
    sum += match.end;
  }
  return sum;
}

std::size_t walk_token_matches_in_windows(std::string_view text) {
  std::size_t sum = 0;
  sorn::for_each_token_match(text, [&sum](const sorn::TokenMatch& match) {
    sum += match.end;
    return true;
  });
  return sum;
}

std::size_t walk_gpt2_matches(std::string_view text) {
  std::size_t sum = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  for (std::size_t pos = 0; sorn::next_gpt2_match(text, pos, start, end); pos = end) sum += end;
  return sum;
}

std::size_t walk_gpt2_matches_in_windows(std::string_view text) {
  std::size_t sum = 0;
  sorn::for_each_gpt2_match(text, [&sum](std::size_t, std::size_t end) {
    sum += end;
    return true;
  });
  return sum;
}

// The best rate of `walk` over `repeat` runs, in MB/s.
template <typename Walk>
double best_rate(std::string_view text, int repeat, Walk walk, std::size_t& checksum) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) {
    const double start = thread_seconds();
    checksum += walk(text);
    const double elapsed = thread_seconds() - start;
    if (elapsed < best) best = elapsed;
  }
  return static_cast<double>(text.size()) / 1e6 / best;
}

bool read_file(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string_view base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--repeat" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty() || repeat < 1) {
    std::fprintf(stderr, "usage: sorn_matchers_bench [--repeat N] FILE...\n");
    return 2;
  }
  std::size_t checksum = 0;
  for (const char* path : paths) {
    std::string text;
    if (!read_file(path, text) || !sorn::is_valid_utf8(text)) {
      std::fprintf(stderr, "%s: cannot read it as UTF-8\n", path);
      return 1;
    }
    const double tokens = best_rate(text, repeat, walk_token_matches_in_windows, checksum);
    const double gpt2 = best_rate(text, repeat, walk_gpt2_matches_in_windows, checksum);
    const double token_calls = best_rate(text, repeat, walk_token_matches, checksum);
    const double gpt2_calls = best_rate(text, repeat, walk_gpt2_matches, checksum);
    const std::string name(base_name(path));
    std::printf("%s\t%zu\t%.1f\t%.1f\t%.1f\t%.1f\n", name.c_str(), text.size(), tokens, gpt2,
                token_calls, gpt2_calls);
  }
  std::fprintf(stderr, "checksum %zu\n", checksum);
  return 0;
}
