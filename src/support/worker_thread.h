#pragma once

#include <cstddef>

namespace sorn {

// The smallest stack, in bytes, that a worker thread is given, whatever is asked for: enough for
// the deepest work the module runs on a worker, with a wide margin, in every build.
std::size_t smallest_worker_stack_size();

// Starts a detached thread that runs `entry(argument)` on a stack of at least `stack_size`
// bytes, and never less than smallest_worker_stack_size(). Returns false when the thread could
// not be started.
//
// The stack is a mapping of its own, with an inaccessible page below it, so that any size from
// the smallest worker stack up is taken as asked, whatever the C library's stack cache holds.
bool start_worker_thread(std::size_t stack_size, void* (*entry)(void*), void* argument);

}  // namespace sorn
