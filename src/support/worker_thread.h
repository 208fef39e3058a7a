#pragma once

#include <cstddef>

namespace sorn {

// The smallest stack, in bytes, that a thread can be started with on this system.
std::size_t minimum_thread_stack_size();

// Starts a detached thread that runs `entry(argument)` on a stack of at least `stack_size`
// bytes. Returns false when the thread could not be started.
//
// The stack is a mapping of its own, with an inaccessible page below it, that is never freed
// or reused, not one from the C library's stack cache. A forked child keeps the stacks of its
// parent's threads; oneTBB may still list those threads as sleepers, with records on their
// stacks, so no later thread may run on one of them.
bool start_worker_thread(std::size_t stack_size, void* (*entry)(void*), void* argument);

}  // namespace sorn
