#include "core/shards.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/shard_totals.h"
#include "gzip_fixture.h"

namespace sorn {
namespace {

using testing_gzip::gzip_member;
using testing_gzip::write_temp_file;
using Counts = std::map<std::string, std::uint64_t>;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
const char kEof[] = "unexpected end of file";
const char kBadUtf8[] = "stream did not contain valid UTF-8";

// A file in the test temporary directory, removed at the end of the test.
struct TempFile {
  std::string path;
  explicit TempFile(std::string_view bytes) : path(write_temp_file(bytes)) {}
  TempFile(const TempFile&) = delete;
  ~TempFile() { unlink(path.c_str()); }
};

Counts sorted(const TokenCounts& counts) { return Counts(counts.begin(), counts.end()); }

// The totals of a run, as handed out while it goes on: an entry handed out twice, or whose count
// changed after it was made without being marked, fails the test.
IoResult<Counts> sorted(ShardTotals& totals) {
  std::vector<ShardTotals::Made> handed;
  for (auto made = totals.next_made(); !made.empty(); made = totals.next_made()) {
    handed.insert(handed.end(), made.begin(), made.end());
  }
  if (totals.error()) return *totals.error();
  Counts all;
  for (const ShardTotals::Made& made : handed) {
    const ShardTotals::Entry& entry = *made.entry;
    EXPECT_TRUE(entry.changed || entry.count == made.count) << entry.key;
    EXPECT_TRUE(all.emplace(std::string(entry.key), entry.count).second) << entry.key;
  }
  return all;
}

// The token counts of a shard holding `bytes` (a whole file), or the error text.
std::string count_file_bytes(std::string_view bytes) {
  TempFile file(bytes);
  auto result = count_shard_file(file.path, 1.0, 64);
  if (!result.ok()) return "error: " + result.error().text();
  std::string shown;
  for (const auto& [token, count] : sorted(result.value().counts)) {
    shown += token + "=" + std::to_string(count) + " ";
  }
  return shown;
}

std::string count_lines(std::string_view data) { return count_file_bytes(gzip_member(data)); }

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

TEST(ShardFile, SplitsLinesAndCountsTheirText) {
  struct Case {
    std::string data;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"{\"text\": \"a b a\"}\n{\"text\": \"b\"}\n", "a=2 b=2 "},
      {"{\"text\": \"a b a\"}\r\n{\"text\": \"b\"}\r\n", "a=2 b=2 "},
      {"{\"text\": \"a\"}\n{\"text\": \"b\"}", "a=1 b=1 "},
      {"{\"text\": \"a\"}\n\r\n\n\n{\"text\": \"b\"}\n", "a=1 b=1 "},
      {"{\"text\": \"a b\"}   \n", "a=1 b=1 "},
      {"{\"text\": \"a b\"}\r", "a=1 b=1 "},
      {"{\"text\": \"a b\"}\r\r\n", "a=1 b=1 "},
      {"{\"text\": \"a\", \"text\": \"b\"}\n", "b=1 "},
      {"{\"text\": \"a\\nb\"}\n", "a=1 b=1 "},
      {"[1,2]\n\"text\"\n42\nnull\n{}\n{\"title\": \"x\"}\n{\"text\": 42}\n{\"text\": null}\n"
       "{\"meta\": {\"text\": \"x\"}}\n",
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(count_lines(c.data), c.shown) << c.data;
}

TEST(ShardFile, ReadsLinesAcrossChunkBoundaries) {
  std::string long_word(600000, 'w');
  std::string data = "{\"text\": \"" + long_word + " x\"}\n";
  for (int i = 0; i < 20000; ++i) data += "{\"text\": \"y\"}\r\n";
  TempFile file(gzip_member(data));
  auto result = count_shard_file(file.path, 1.0, kMax);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(sorted(result.value().counts), (Counts{{long_word, 1}, {"x", 1}, {"y", 20000}}));
}

TEST(ShardFile, ReportsEachLineErrorWithItsText) {
  const std::string prefix = "shard JSON parse error: ";
  struct Case {
    std::string data;
    std::string error;
  } cases[] = {
      {"   \n", prefix + "EOF while parsing a value at line 1 column 3"},
      {"{\"text\": \"a\"}\n   ", prefix + "EOF while parsing a value at line 1 column 3"},
      {"{\"text\": \"a b\"}}\n", prefix + "trailing characters at line 1 column 16"},
      {"\xEF\xBB\xBF{\"text\": \"a\"}\n", prefix + "expected value at line 1 column 1"},
      {"{\"text\": \"a\"}\n\xEF\xBB\xBF{}\n", prefix + "expected value at line 1 column 1"},
      {"{\"text\": \"a\"}\n{\"title\": \"\xFF\"}\n", kBadUtf8},
      {"{\"text\": \"caf\xC3\"}\n", kBadUtf8},
      {"{\"x\": " + std::string(127, '[') + "\n",
       prefix + "recursion limit exceeded at line 1 column 133"},
      {std::string(1000000, '['), prefix + "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_lines(c.data), "error: " + c.error) << c.data.substr(0, 40);
  }
}

TEST(ShardFile, ReportsFileAndStreamErrors) {
  const std::string good = gzip_member("{\"text\": \"a\"}\n");
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 8] ^= 1;
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"", kEof},
      {"{\"text\": \"plain\"}\n", "invalid gzip header"},
      {good.substr(0, good.size() - 3), kEof},
      {bad_crc, "corrupt gzip stream does not have a matching checksum"},
      // The read's error wins over invalid UTF-8 in the unfinished last line.
      {gzip_member("{\"text\": \"\xFF").substr(0, 20), kEof},
      {gzip_member("{\"text\": \"a\"}\n\xFF").substr(0, 30), kEof},
  };
  for (const auto& c : cases) EXPECT_EQ(count_file_bytes(c.bytes), "error: " + c.error);
}

TEST(ShardFile, ReportsPathErrors) {
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {::testing::TempDir() + "no-such-shard.gz", "No such file or directory (os error 2)"},
      {"", "No such file or directory (os error 2)"},
      {::testing::TempDir(), "Is a directory (os error 21)"},
      {std::string("shard\0.gz", 9), "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    auto result = count_shard_file(c.path, 1.0, 64);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), c.error);
  }
}

TEST(ShardFile, ReadsOnlyTheFirstMember) {
  const std::string first = gzip_member("{\"text\": \"a\"}\n");
  EXPECT_EQ(count_file_bytes(first + gzip_member("{\"text\": \"b\"}\n")), "a=1 ");
  EXPECT_EQ(count_file_bytes(first + std::string(64, '\0')), "a=1 ");
  EXPECT_EQ(count_file_bytes(first + "junk"), "a=1 ");
}

std::string sample_shard_data() {
  std::string data;
  for (int i = 0; i < 40; ++i) {
    data += "{\"text\": \"def fooBar_" + std::to_string(i) +
            "(x): return x -> y\", \"id\": " + std::to_string(i) + "}\n";
  }
  return data;
}

TEST(ShardFile, DamagedFilesNeverCrashAndGiveListedErrors) {
  const std::string whole = gzip_member(sample_shard_data());
  for (std::size_t size = 0; size < whole.size(); ++size) {
    ASSERT_EQ(count_file_bytes(whole.substr(0, size)), std::string("error: ") + kEof) << size;
  }
  const std::set<std::string> listed = {
      kEof,
      kBadUtf8,
      "invalid gzip header",
      "gzip header field too long",
      "corrupt gzip stream does not have a matching checksum",
      "corrupt deflate stream",
  };
  std::mt19937 random(7);
  for (int trial = 0; trial < 400; ++trial) {
    std::string damaged = whole;
    damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
    std::string shown = count_file_bytes(damaged);
    if (shown.rfind("error: ", 0) != 0) continue;
    std::string text = shown.substr(7);
    EXPECT_TRUE(listed.count(text) || text.rfind("shard JSON parse error: ", 0) == 0) << text;
  }
}

TEST(ShardFile, LeavesNoDescriptorOpen) {
  TempFile good(gzip_member(sample_shard_data()));
  TempFile bad_json(gzip_member("{\"text\": \"a\"}\n{oops}\n"));
  TempFile bad_deflate(gzip_member("x").substr(0, 10) + "\xFF\xFF\xFF\xFF");
  std::size_t before = open_descriptor_count();
  for (const std::string& path : {good.path, bad_json.path, bad_deflate.path}) {
    (void)count_shard_file(path, 1.0, 64).ok();
  }
  auto run = count_shards_worker({good.path, bad_json.path, good.path, bad_deflate.path}, 1.0, 64);
  EXPECT_FALSE(run.ok());
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(ShardRun, GivesOneResultPerPathInPathOrder) {
  std::deque<TempFile> files;  // a deque never moves its elements
  std::vector<std::string> paths;
  for (int i = 0; i < 37; ++i) {
    files.emplace_back(gzip_member("{\"text\": \"shard" + std::to_string(i) + "\"}\n"));
  }
  for (const auto& file : files) paths.push_back(file.path);
  paths.push_back(paths[3]);  // the same path twice is read twice
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, paths.size()}) {
    std::vector<std::string> some(paths.begin(), paths.begin() + count);
    auto run = count_shards_worker(some, 1.0, 64);
    ASSERT_TRUE(run.ok()) << run.error().text();
    ASSERT_EQ(run.value().size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      std::string expected = "shard" + std::to_string(i == 37 ? 3 : i);
      EXPECT_EQ(sorted(run.value()[i].counts), (Counts{{expected, 1}}));
    }
  }
}

// Paths that cannot be read come first, so that a wrong path fails the run at once; then the
// largest file first, ties in list order.
TEST(ShardRun, ReadsUnreadablePathsFirstThenTheLargestFiles) {
  TempFile small("x");
  TempFile large(std::string(3000, 'x'));
  TempFile middle(std::string(200, 'x'));
  TempFile small_too("y");
  const std::string missing = ::testing::TempDir() + "missing-shard.gz";
  const std::string nul_byte("shard\0.gz", 9);
  const std::vector<std::string> paths = {small.path,  large.path, missing,
                                          middle.path, nul_byte,   small_too.path};
  EXPECT_EQ(shard_reading_order(paths), (std::vector<std::size_t>{2, 4, 1, 3, 0, 5}));
  std::vector<std::string> many(127, large.path);
  many.push_back(missing);
  EXPECT_EQ(shard_reading_order(many).front(), 127u);
}

TEST(ShardRun, AnyFailureEndsTheRunWithOneStoredError) {
  TempFile good(gzip_member(sample_shard_data()));
  TempFile not_gzip("plain text\n");
  std::string missing = ::testing::TempDir() + "missing-shard.gz";
  std::vector<std::string> paths(30, good.path);
  paths[17] = not_gzip.path;
  auto one_failure = count_shards_worker(paths, 1.0, 64);
  ASSERT_FALSE(one_failure.ok());
  EXPECT_EQ(one_failure.error().text(), "invalid gzip header");

  paths[4] = missing;
  const std::set<std::string> either = {"invalid gzip header",
                                        "No such file or directory (os error 2)"};
  for (int trial = 0; trial < 20; ++trial) {
    auto two_failures = count_shards_worker(paths, 1.0, 64);
    ASSERT_FALSE(two_failures.ok());
    EXPECT_TRUE(either.count(two_failures.error().text())) << two_failures.error().text();
  }
  auto single = count_shards_worker({missing}, 1.0, 64);
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error().text(), "No such file or directory (os error 2)");
}

ShardCounts shard_of(TokenCounts counts, TokenBoosts boosts) {
  return ShardCounts{std::move(counts), std::move(boosts)};
}

TEST(MergeShards, MergesInOrderAndFoldsTheCreditOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<ShardCounts> shards;
    Counts merged;
  } cases[] = {
      {"no shards", {}, {}},
      {"credit rounded up on the total",
       {shard_of({{"fooBar", 1}}, {{"foo", 0.4}, {"Bar", 0.4}}),
        shard_of({{"fooBar", 1}}, {{"foo", 0.4}, {"Bar", 0.4}})},
       {{"fooBar", 2}, {"foo", 1}, {"Bar", 1}}},
      {"credit added to a counted token",
       {shard_of({{"foo", 1}, {"fooBar", 1}}, {{"foo", 0.5}, {"Bar", 0.5}})},
       {{"foo", 2}, {"fooBar", 1}, {"Bar", 1}}},
      {"ceiling and saturation",
       {shard_of({}, {{"a", 0.6},
                      {"b", 2.0},
                      {"c", 2.1},
                      {"d", 1e300},
                      {"e", inf},
                      {"f", 18446744073709549568.0}})},
       {{"a", 1}, {"b", 2}, {"c", 3}, {"d", kMax}, {"e", kMax}, {"f", 18446744073709549568u}}},
      {"no entry for a credit of zero",
       {shard_of({{"x", 1}}, {{"neg", -0.5}, {"zero", 0.0}, {"nan", nan}, {"x", -3.0}})},
       {{"x", 1}}},
      {"counts wrap", {shard_of({{"x", kMax}}, {}), shard_of({{"x", 2}}, {})}, {{"x", 1}}},
      {"a saturated credit wraps the count", {shard_of({{"x", 5}}, {{"x", 1e300}})}, {{"x", 4}}},
      {"credits summed in path order",
       {shard_of({}, {{"w", 1e16}}), shard_of({}, {{"w", 1.0}}), shard_of({}, {{"w", 1.0}})},
       {{"w", 10000000000000000u}}},
  };
  for (auto& c : cases)
    EXPECT_EQ(sorted(merge_shard_counts(std::move(c.shards))), c.merged) << c.what;
}

// A shard of one line holding 'fooBar' `occurrences` times.
std::string foo_bar_shard(int occurrences) {
  std::string text;
  for (int i = 0; i < occurrences; ++i) text += "fooBar ";
  return gzip_member("{\"text\": \"" + text + "\"}\n");
}

// Credits of 0.7 given 1, 1 and 8 times sum to exactly 7 in that order and to just above 7 in the
// opposite one. The largest shard is read first wherever it stands in the list, and the sum must
// still follow the list.
TEST(ShardMerge, SumsCreditsInPathOrderWhateverTheReadingOrder) {
  std::deque<TempFile> files;
  for (int occurrences : {1, 1, 8}) files.emplace_back(foo_bar_shard(occurrences));
  struct Case {
    std::vector<std::string> paths;
    std::uint64_t credit;
  } cases[] = {
      {{files[0].path, files[1].path, files[2].path}, 7},
      {{files[2].path, files[1].path, files[0].path}, 8},
  };
  for (const auto& c : cases) {
    auto merged = sorted(*start_shard_totals(c.paths, 0.7, 64));
    ASSERT_TRUE(merged.ok()) << merged.error().text();
    EXPECT_EQ(merged.value(), (Counts{{"fooBar", 10}, {"foo", c.credit}, {"Bar", c.credit}}))
        << c.paths[0];
  }
}

TEST(ShardMerge, GivesTheMergeOfTheShardCountsOrTheRunError) {
  std::deque<TempFile> files;
  for (int i = 0; i < 25; ++i) {
    std::string data;
    for (int line = 0; line <= i * 7; ++line) {
      data += "{\"text\": \"def get_" + std::to_string(line % 13) + "_" + std::to_string(i) +
              "(selfValue): return selfValue.parseX2Y_" + std::to_string(line) + "\"}\n";
    }
    files.emplace_back(gzip_member(data));
  }
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.path);
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, paths.size()}) {
    std::vector<std::string> some(paths.begin(), paths.begin() + count);
    auto merged = sorted(*start_shard_totals(some, 0.3, 64));
    auto shards = count_shards_worker(some, 0.3, 64);
    ASSERT_TRUE(merged.ok() && shards.ok());
    EXPECT_EQ(merged.value(), sorted(merge_shard_counts(std::move(shards.value()))));
  }
  TempFile not_gzip("plain text\n");
  paths[11] = not_gzip.path;
  auto failed = sorted(*start_shard_totals(paths, 0.3, 64));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "invalid gzip header");
}

}  // namespace
}  // namespace sorn
