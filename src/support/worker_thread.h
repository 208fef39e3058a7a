#pragma once

#include <cstddef>

namespace sorn {

// The smallest stack, in bytes, that a thread can be started with on this system.
std::size_t minimum_thread_stack_size();

// Starts a detached thread that runs `entry(argument)` on a stack of at least `stack_size`
// bytes. Returns false when the thread could not be started.
//
// The stack is a mapping of its own, with an inaccessible page below it, so that any size from
// the system's minimum up is taken as asked, whatever the C library's stack cache holds.
bool start_worker_thread(std::size_t stack_size, void* (*entry)(void*), void* argument);

}  // namespace sorn
