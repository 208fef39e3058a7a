#include "support/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorn {

namespace {

// Closes the descriptor when the read is over, whatever its outcome.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Reads until the buffer is full or the file ends; returns the number of bytes read or -errno.
long long read_into(int fd, char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    const ssize_t got = ::read(fd, buffer + filled, capacity - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(filled);
}

// Grows `bytes` to `capacity`; false when there is no memory for it.
bool grow(FileBytes& bytes, std::size_t capacity) {
  char* grown = static_cast<char*>(std::realloc(bytes.data.get(), capacity ? capacity : 1));
  if (grown == nullptr) return false;
  bytes.data.release();
  bytes.data.reset(grown);
  return true;
}

}  // namespace

IoResult<FileBytes> read_whole_file(TerminatedPath path) {
  if (path.text().find('\0') != std::string_view::npos) {
    return IoError::invalid_input("file name contained an unexpected NUL byte");
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::from_errno(errno);
  FdCloser closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0) return IoError::from_errno(errno);
  // The length is a hint: a file that grows meanwhile is read to its end all the same.
  std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  FileBytes bytes;
  if (!grow(bytes, capacity)) return IoError::out_of_memory();
  for (;;) {
    const long long got = read_into(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
    if (got < 0) return IoError::from_errno(static_cast<int>(-got));
    bytes.size += static_cast<std::size_t>(got);
    if (bytes.size < capacity) return bytes;
    // Full: a probe read tells whether the file has grown since its length was taken.
    char probe[4096];
    const long long extra = read_into(fd, probe, sizeof probe);
    if (extra < 0) return IoError::from_errno(static_cast<int>(-extra));
    if (extra == 0) return bytes;
    capacity = capacity * 2 + sizeof probe;
    if (!grow(bytes, capacity)) return IoError::out_of_memory();
    std::memcpy(bytes.data.get() + bytes.size, probe, static_cast<std::size_t>(extra));
    bytes.size += static_cast<std::size_t>(extra);
  }
}

}  // namespace sorn
