// A string built by appends, for the loops that copy a text piece by piece. An append checks the
// room left and copies into it; only running out of room costs a call. (std::string's own append
// is a call per piece with LLVM's libc++, which keeps it out of line.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace sorn {

class ByteBuffer {
 public:
  // An empty buffer with room for `capacity` bytes.
  explicit ByteBuffer(std::size_t capacity) { set_room(capacity, 0); }
  // The buffer points into its own string, which may hold short contents in place.
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  std::size_t size() const { return static_cast<std::size_t>(end_ - bytes_.data()); }

  void append(const char* data, std::size_t length) {
    if (length > static_cast<std::size_t>(limit_ - end_)) grow(length);
    if (length > 0) std::memcpy(end_, data, length);
    end_ += length;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char byte) {
    if (end_ == limit_) grow(1);
    *end_++ = byte;
  }
  // Drops the bytes from offset `size` on; `size` is at most size().
  void truncate(std::size_t size) { end_ = bytes_.data() + size; }

  // The bytes appended so far, as a string; the buffer is left empty.
  std::string take() {
    bytes_.resize(size());
    std::string taken = std::move(bytes_);
    set_room(0, 0);
    return taken;
  }

 private:
  // Makes room for `length` more bytes, at least doubling the room.
  [[gnu::noinline]] void grow(std::size_t length) {
    const std::size_t used = size();
    set_room(std::max(2 * bytes_.size(), used + length), used);
  }
  // Resizes the string to `capacity` bytes, of which the first `used` are appended bytes.
  void set_room(std::size_t capacity, std::size_t used) {
    bytes_.resize(capacity);
    end_ = bytes_.data() + used;
    limit_ = bytes_.data() + capacity;
  }

  std::string bytes_;  // the appended bytes, then the spare room up to limit_
  char* end_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace sorn
