/*
 * Writes the report for a broken invariant or a failed allocation to standard error and then
 * aborts. fatal_error names the thread and its kernel thread id, prints the message, and then
 * prints either a symbolized backtrace or a note naming the environment variable that turns one
 * on. fatal_allocation_failure formats into a stack buffer and calls write directly, so it needs
 * no memory that might not be there.
 */
#include "support/fatal.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sorn {

namespace {

constexpr const char* kBacktraceVariable = "SORN_BACKTRACE";

std::string current_thread_name() {
  char name[64] = {};
  // On Linux the main thread's thread id equals the process id.
  bool is_main = syscall(SYS_gettid) == getpid();
  if (is_main) return "main";
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return "<unnamed>";
  }
  // Threads that never set a name inherit the process name; those count as unnamed.
  char process_name[64] = {};
  // fgets keeps the trailing newline of the comm file, which is stripped before the comparison.
  FILE* comm = std::fopen("/proc/self/comm", "r");
  if (comm != nullptr) {
    if (std::fgets(process_name, sizeof process_name, comm) == nullptr) process_name[0] = '\0';
    std::fclose(comm);
  }
  std::string process(process_name);
  if (!process.empty() && process.back() == '\n') process.pop_back();
  return process == name ? "<unnamed>" : name;
}

bool backtrace_requested() {
  const char* value = std::getenv(kBacktraceVariable);
  // Any non-empty value other than "0" turns backtraces on, for example "1" or "full".
  return value != nullptr && value[0] != '\0' && std::string(value) != "0";
}

void write_backtrace() {
  void* frames[128];
  int count = backtrace(frames, 128);
  std::fputs("stack backtrace:\n", stderr);
  // backtrace_symbols_fd writes straight to the descriptor and bypasses stdio, so without this
  // flush the heading could come out after the frames.
  std::fflush(stderr);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

}  // namespace

void fatal_error(const char* file, int line, std::string_view message) {
  // %.*s is used because the message is a string_view and need not end in a NUL byte.
  std::fprintf(stderr, "\nthread '%s' (%ld) panicked at %s:%d:\n%.*s\n",
               current_thread_name().c_str(), static_cast<long>(syscall(SYS_gettid)), file, line,
               static_cast<int>(message.size()), message.data());
  if (backtrace_requested()) {
    write_backtrace();
  } else {
    std::fprintf(stderr, "note: run with `%s=1` environment variable to display a backtrace\n",
                 kBacktraceVariable);
  }
  std::fflush(stderr);
  std::abort();
}

void fatal_allocation_failure(std::size_t size) {
  // No allocation here: memory is what ran out.
  char text[96];
  int length = std::snprintf(text, sizeof text, "memory allocation of %zu bytes failed\n", size);
  if (length > 0) {
    ssize_t ignored = write(STDERR_FILENO, text, static_cast<std::size_t>(length));
    (void)ignored;
  }
  std::abort();
}

}  // namespace sorn
