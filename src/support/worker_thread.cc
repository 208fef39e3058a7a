#include "support/worker_thread.h"

#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace sorn {

namespace {

// The deepest work on a worker, a shard line nested to the reader's limit, takes about 23 KiB
// of stack in a release build and about 105 KiB under AddressSanitizer, where every frame of
// the recursive reader grows fivefold.
constexpr std::size_t kWorkerStackFloor = std::size_t{512} << 10;

std::size_t page_size() {
  long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// A new read-write stack of `size` bytes (a multiple of `guard`) above an inaccessible page of
// `guard` bytes; null when the memory cannot be mapped.
char* map_stack(std::size_t size, std::size_t guard) {
  void* mapping = mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  if (mprotect(mapping, guard, PROT_NONE) != 0) {
    munmap(mapping, guard + size);
    return nullptr;
  }
  return static_cast<char*>(mapping) + guard;
}

// The smallest stack, in bytes, that a thread can be started with on this system.
std::size_t minimum_thread_stack_size() {
  long minimum = sysconf(_SC_THREAD_STACK_MIN);
  return minimum > 0 ? static_cast<std::size_t>(minimum) : PTHREAD_STACK_MIN;
}

bool start_on_stack(char* stack, std::size_t size, void* (*entry)(void*), void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstack(&attributes, stack, size) == 0 &&
                 pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                 pthread_create(&thread, &attributes, entry, argument) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

std::size_t smallest_worker_stack_size() {
  return std::max(kWorkerStackFloor, minimum_thread_stack_size());
}

bool start_worker_thread(std::size_t stack_size, void* (*entry)(void*), void* argument) {
  const std::size_t page = page_size();
  const std::size_t size =
      (std::max(stack_size, smallest_worker_stack_size()) + page - 1) / page * page;
  char* stack = map_stack(size, page);
  if (stack == nullptr) return false;
  if (start_on_stack(stack, size, entry, argument)) return true;
  munmap(stack - page, page + size);
  return false;
}

}  // namespace sorn
