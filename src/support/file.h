#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "support/io_error.h"

namespace sorn {

// The bytes of a whole file, in one buffer sized from the file's length.
struct FileBytes {
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data;
  std::size_t size = 0;

  std::string_view view() const { return {data.get(), size}; }
};

// A file path that is handed to the operating system in place: its text must be followed in
// memory by a NUL byte, as a std::string's or a Python str's UTF-8 buffer is. The text itself may
// hold NUL bytes. A view: the text must outlive it.
class TerminatedPath {
 public:
  TerminatedPath(const std::string& path) : text_(path) {}

  // `text.data()[text.size()]` must be a NUL byte.
  static TerminatedPath assume_terminated(std::string_view text) { return TerminatedPath(text); }

  std::string_view text() const { return text_; }
  const char* c_str() const { return text_.data(); }

 private:
  explicit TerminatedPath(std::string_view text) : text_(text) {}

  std::string_view text_;
};

// Reads the whole file at `path` (used as it is) and closes it. Fails with the operating
// system's error, "file name contained an unexpected NUL byte", or "out of memory".
IoResult<FileBytes> read_whole_file(TerminatedPath path);

}  // namespace sorn
