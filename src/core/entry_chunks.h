#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace sorn {

// Entries with string keys, made one at a time and never moved. The entries and their key bytes
// are kept in large chunks, so that making an entry seldom allocates and freeing them all takes a
// few frees. `Entry` has a default constructor and a `std::string_view key`.
template <typename Entry>
class EntryChunks {
 public:
  // A new entry, value-initialized but for its `key`, which views a copy of `key` kept here.
  Entry& make(std::string_view key) {
    if (entries_left_ == 0) {
      entry_chunks_.push_back(std::make_unique<Entry[]>(kEntriesPerChunk));
      entries_left_ = kEntriesPerChunk;
    }
    Entry& entry = entry_chunks_.back()[kEntriesPerChunk - entries_left_--];
    entry.key = copy_of(key);
    return entry;
  }

 private:
  static constexpr std::size_t kEntriesPerChunk = 1024;
  static constexpr std::size_t kBytesPerChunk = 16384;

  std::string_view copy_of(std::string_view key) {
    if (key.size() > bytes_left_) {
      const std::size_t size = std::max(kBytesPerChunk, key.size());
      byte_chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_byte_ = byte_chunks_.back().get();
      bytes_left_ = size;
    }
    std::memcpy(next_byte_, key.data(), key.size());
    std::string_view copy(next_byte_, key.size());
    next_byte_ += key.size();
    bytes_left_ -= key.size();
    return copy;
  }

  std::vector<std::unique_ptr<Entry[]>> entry_chunks_;
  std::size_t entries_left_ = 0;
  std::vector<std::unique_ptr<char[]>> byte_chunks_;
  char* next_byte_ = nullptr;
  std::size_t bytes_left_ = 0;
};

}  // namespace sorn
