#include "core/shards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "support/gzip.h"
#include "support/json.h"
#include "support/utf8.h"
#include "support/worker_pool.h"

namespace sorn {

namespace {

// Decompressed bytes handed to the line splitter at a time.
constexpr std::size_t kChunkSize = 256 * 1024;

// Closes a file descriptor when the shard is done, on every path.
struct FileCloser {
  int fd;
  ~FileCloser() { close(fd); }
};

int open_read_only(const std::string& path) {
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The state of one shard's line-by-line count.
struct LineCounter {
  ShardCounts& shard;
  double boost_weight;
  std::uint64_t max_token_len;
  std::string pending;  // the start of a line that the next chunk continues
  ShardLineText parsed;
  std::string json_error;
};

// Counts one line without its line feed (and without the carriage return before one).
std::optional<IoError> count_line(std::string_view line, LineCounter& counter) {
  if (line.empty()) return std::nullopt;
  if (!is_valid_utf8(line)) return IoError::invalid_data("stream did not contain valid UTF-8");
  counter.parsed.has_text = false;
  if (!read_shard_line(line, counter.parsed, counter.json_error)) {
    return IoError::invalid_data("shard JSON parse error: " + counter.json_error);
  }
  if (counter.parsed.has_text) {
    count_tokens_into(counter.parsed.text, counter.shard.counts, counter.shard.boosts,
                      counter.boost_weight, counter.max_token_len);
  }
  return std::nullopt;
}

std::optional<IoError> count_terminated_line(std::string_view line, LineCounter& counter) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return count_line(line, counter);
}

// Counts every line that ends in `chunk`; keeps the unfinished rest in `pending`.
std::optional<IoError> count_chunk(std::string_view chunk, LineCounter& counter) {
  for (;;) {
    const void* feed = std::memchr(chunk.data(), '\n', chunk.size());
    if (feed == nullptr) {
      counter.pending.append(chunk);
      return std::nullopt;
    }
    std::size_t length = static_cast<const char*>(feed) - chunk.data();
    std::optional<IoError> error;
    if (counter.pending.empty()) {
      error = count_terminated_line(chunk.substr(0, length), counter);
    } else {
      counter.pending.append(chunk.substr(0, length));
      error = count_terminated_line(counter.pending, counter);
      counter.pending.clear();
    }
    if (error) return error;
    chunk.remove_prefix(length + 1);
  }
}

std::optional<IoError> count_stream(int fd, LineCounter& counter) {
  GzipStream stream(fd);
  auto chunk = std::make_unique<char[]>(kChunkSize);
  for (;;) {
    auto got = gzip_read(stream, chunk.get(), kChunkSize);
    if (!got.ok()) return std::move(got.error());
    if (got.value() == 0) break;
    if (auto error = count_chunk(std::string_view(chunk.get(), got.value()), counter)) {
      return error;
    }
  }
  return count_line(counter.pending, counter);  // the last line, with no line feed after it
}

// The entry counts of the last shard this thread read: the next shard's maps start at those
// sizes instead of growing through every smaller one.
struct ShardSizes {
  std::size_t counts = 0;
  std::size_t boosts = 0;
};

ShardSizes& last_shard_sizes() {
  thread_local ShardSizes sizes;
  return sizes;
}

// One run over a shard list: its inputs, where each shard's counts go, the first-error slot
// and the stop flag.
struct ShardRun {
  const std::vector<std::string>& paths;
  double boost_weight;
  std::uint64_t max_token_len;
  const ShardSink& sink;
  std::atomic<bool> slot_taken{false};  // the slot's try-lock; never released once taken
  std::optional<IoError> first_error;   // written only by the task that took the slot
  std::atomic<bool> stop{false};
};

void record_failure(ShardRun& run, IoError error) {
  if (!run.slot_taken.exchange(true, std::memory_order_acquire)) {
    run.first_error = std::move(error);
  }
  run.stop.store(true, std::memory_order_relaxed);
}

void read_shard(ShardRun& run, std::size_t index) {
  auto result = count_shard_file(run.paths[index], run.boost_weight, run.max_token_len);
  if (!result.ok()) {
    record_failure(run, std::move(result.error()));
    return;
  }
  if (run.stop.load(std::memory_order_relaxed)) return;  // the run failed meanwhile
  run.sink(index, result.value());
}

// The size of the file at `path`; none when it cannot be told (the read reports why).
std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat status;
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

// Every worker takes the next shard in `order` until none is left or the run has failed.
void read_in_order(ShardRun& run, const std::vector<std::size_t>& order) {
  take_in_order_on_pool(order.size(), [&](std::size_t taken) {
    if (run.stop.load(std::memory_order_relaxed)) return false;
    read_shard(run, order[taken]);
    return true;
  });
}

}  // namespace

std::vector<std::size_t> shard_reading_order(const std::vector<std::string>& paths) {
  std::vector<std::optional<std::uint64_t>> sizes(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) sizes[i] = file_size(paths[i]);
  std::vector<std::size_t> order(paths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (!sizes[a] || !sizes[b]) return !sizes[a] && sizes[b];
    return *sizes[a] > *sizes[b];
  });
  return order;
}

IoResult<ShardCounts> count_shard_file(const std::string& path, double boost_weight,
                                       std::uint64_t max_token_len) {
  if (path.find('\0') != std::string::npos) {
    return IoError::invalid_input("file name contained an unexpected NUL byte");
  }
  int fd = open_read_only(path);
  if (fd < 0) return IoError::from_errno(errno);
  FileCloser closer{fd};
  ShardCounts shard;
  ShardSizes& sizes = last_shard_sizes();
  shard.counts.reserve(sizes.counts);
  shard.boosts.reserve(sizes.boosts);
  LineCounter counter{shard, boost_weight, max_token_len, {}, {}, {}};
  if (auto error = count_stream(fd, counter)) return std::move(*error);
  sizes = {shard.counts.size(), shard.boosts.size()};
  return shard;
}

std::optional<IoError> read_shards(const std::vector<std::string>& paths, double boost_weight,
                                   std::uint64_t max_token_len, const ShardSink& sink) {
  ShardRun run{paths, boost_weight, max_token_len, sink, {}, {}, {}};
  worker_pool_size();  // the pool exists from here on, even for one path
  if (paths.size() == 1) {
    read_shard(run, 0);
  } else if (paths.size() > 1) {
    read_in_order(run, shard_reading_order(paths));
  }
  return std::move(run.first_error);
}

IoResult<std::vector<ShardCounts>> count_shards_worker(const std::vector<std::string>& paths,
                                                       double boost_weight,
                                                       std::uint64_t max_token_len) {
  std::vector<ShardCounts> results(paths.size());
  auto error = read_shards(
      paths, boost_weight, max_token_len,
      [&](std::size_t index, ShardCounts& shard) { results[index] = std::move(shard); });
  if (error) return std::move(*error);
  return results;
}

}  // namespace sorn
