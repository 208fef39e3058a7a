#pragma once

#include <linux/memfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorn::fuzz {

// A new anonymous file in memory, closed on exec; -1 when it cannot be made. It is made through
// its system call, which the C libraries before glibc 2.27 do not wrap.
inline int new_memory_file(const char* name) {
  return static_cast<int>(syscall(__NR_memfd_create, name, MFD_CLOEXEC));
}

}  // namespace sorn::fuzz
