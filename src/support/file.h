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

// Reads the whole file at `path` (used as it is) and closes it. Fails with the operating
// system's error, "file name contained an unexpected NUL byte", or "out of memory".
IoResult<FileBytes> read_whole_file(std::string_view path);

}  // namespace sorn
